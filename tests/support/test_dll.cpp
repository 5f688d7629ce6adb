/*
 * Finds the built test DLLs and controls them through environment variables that their shared
 * call_record.c reads: TEST_DLL_CALLS names the record file, while TEST_DLL_FAIL and
 * TEST_DLL_FAIL_WITH_S_FALSE choose a failing export. A DllCallRecorder sets these for its
 * lifetime and reads back the lines that the DLLs append.
 */
#include "support/test_dll.h"

#include <windows.h>

#include "support/test_files.h"

namespace testing_support {

const char kComServerDll[] = "test_com_server.dll";
const char kRegisterOnlyDll[] = "test_register_only.dll";
const char kDependentDll[] = "test_dependent.dll";
const char kSiblingDll[] = "test_sibling.dll";

namespace {
const char kRecordVariable[] = "TEST_DLL_CALLS";
const char kFailVariable[] = "TEST_DLL_FAIL";
const char kFalseVariable[] = "TEST_DLL_FAIL_WITH_S_FALSE";
}  // namespace

std::string TestDllPath(const char* name)
{
    // TEST_DLL_FOLDER comes from CMake with "/" separators; the loader wants "\".
    std::string path = std::string(TEST_DLL_FOLDER) + "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string CopyTestDll(const char* name, const std::string& folder, const char* copyName)
{
    // CopyFileA with FALSE overwrites a copy already in the folder.
    std::string copy = folder + "\\" + (copyName ? copyName : name);
    if (!CopyFileA(TestDllPath(name).c_str(), copy.c_str(), FALSE))
        return std::string();
    return copy;
}

DllCallRecorder::DllCallRecorder(const std::string& recordFile) : m_recordFile(recordFile)
{
    // A record file left from earlier is removed, so Calls returns only calls made after this
    // point.
    DeleteFileA(m_recordFile.c_str());
    SetEnvironmentVariableA(kRecordVariable, m_recordFile.c_str());
}

DllCallRecorder::~DllCallRecorder()
{
    // The failure settings go too, so a FailExport call does not outlive the recorder.
    SetEnvironmentVariableA(kRecordVariable, NULL);
    SetEnvironmentVariableA(kFailVariable, NULL);
    SetEnvironmentVariableA(kFalseVariable, NULL);
}

std::vector<std::string> DllCallRecorder::Calls() const
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadWholeFile(m_recordFile, &text))
        return lines;
    size_t start = 0;
    // Only lines ended by a line feed are returned; a line still being written is left out.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

void DllCallRecorder::FailExport(const char* exportName, bool withFalse)
{
    SetEnvironmentVariableA(kFailVariable, exportName);
    SetEnvironmentVariableA(kFalseVariable, withFalse ? "1" : NULL);
}

}  // namespace testing_support
