// The test DLLs (built from support/test_dll): self-registering DLLs that record each call of
// DllRegisterServer and DllUnregisterServer, for the registration step and the uninstaller.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Both exports.
extern const char kComServerDll[];      // "test_com_server.dll"
// DllRegisterServer alone.
extern const char kRegisterOnlyDll[];   // "test_register_only.dll"
// Both exports; imports kSiblingDll, so it loads only where the loader finds that one.
extern const char kDependentDll[];      // "test_dependent.dll"
extern const char kSiblingDll[];        // "test_sibling.dll"

// Full Windows path of a built test DLL.
std::string TestDllPath(const char* name);
// Copies a built test DLL into folder under the same name (or as copyName); returns the
// copy's path, empty on failure.
std::string CopyTestDll(const char* name, const std::string& folder, const char* copyName = nullptr);

// While it lives, every call of a test DLL's export, in this process and in the processes it
// starts (they inherit its environment), is recorded in a file of its own: one line per call, "export|DLL path", with
// "|sibling path" added by kDependentDll. Restores the previous settings on destruction.
class DllCallRecorder {
public:
    explicit DllCallRecorder(const std::string& recordFile);
    ~DllCallRecorder();
    DllCallRecorder(const DllCallRecorder&) = delete;
    DllCallRecorder& operator=(const DllCallRecorder&) = delete;

    // The recorded lines so far, in call order.
    std::vector<std::string> Calls() const;
    // Makes the export ("DllRegisterServer" or "DllUnregisterServer") return E_FAIL, or
    // S_FALSE when withFalse is set; null for success again.
    void FailExport(const char* exportName, bool withFalse = false);

private:
    std::string m_recordFile;
};

}  // namespace testing_support
