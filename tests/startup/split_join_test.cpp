// The joining of split installations in this process: the dialog, its thread and the first
// stage's failures, driven through the real windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/split_digests.h"
#include "common/folder_security.h"
#include "common/sha256.h"
#include "resources/resource.h"
#include "startup/globals.h"
#include "startup/roles.h"
#include "startup/setup_kind.h"
#include "startup/split_join.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

std::string InstallerMark()
{
    return std::string(reinterpret_cast<const char*>(archive::kInstallerMark), archive::kMarkSize);
}

// A file read whole, or "(missing)".
std::string Content(const std::string& path)
{
    std::string content;
    return ReadWholeFile(path, &content) ? content : "(missing)";
}

// Drives the windows from a thread of its own while the test's thread runs the dialogs, as
// the program's own thread does. The driver only reads windows and posts to them, which is
// cheap for a thread that owns no window; results are checked once it has ended.
class Driver {
public:
    explicit Driver(std::function<void()> work) : m_work(std::move(work))
    {
        m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
    }
    ~Driver() { Finish(); }
    void Finish()
    {
        if (!m_thread)
            return;
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = NULL;
    }

private:
    static DWORD WINAPI Run(LPVOID param)
    {
        static_cast<Driver*>(param)->m_work();
        return 0;
    }

    std::function<void()> m_work;
    HANDLE m_thread;
};

int Join(const std::string& target, const std::string& base, int mode)
{
    return JoinSplitParts(GetModuleHandleA(NULL), target.c_str(), base.c_str(), mode);
}

std::string StatusText(HWND dialog)
{
    return WindowText(GetDlgItem(dialog, IDC_JOIN_STATUS));
}

bool WaitForStatus(HWND dialog, const std::string& text, DWORD timeoutMs)
{
    return WaitUntil(timeoutMs, [&] { return StatusText(dialog) == text; });
}

class SplitJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = media / "PRODUCT.EXE";
        base = media / "PRODUCT";
        target = temp / "JOIN.tmp";
        ASSERT_TRUE(WriteWholeFile(target, ""));
        lstrcpyA(g_programPath, program.c_str());
    }
    void TearDown() override { g_programFile.Reset(); }

    // The program file, opened as start-up opens it; the handle is let go first, since it keeps
    // others from writing or deleting the file.
    bool WriteProgram(const std::string& content)
    {
        g_programFile.Reset();
        return WriteWholeFile(program, content) && OpenProgramFile();
    }
    void RemoveProgram()
    {
        g_programFile.Reset();
        DeleteFileA(program.c_str());
    }

    ScratchFolder media, temp;
    std::string program, base, target;
};

TEST_F(SplitJoin, TheProgramAloneIsCopiedByteForByte)
{
    // Sizes around the 10240-byte copy block, exact multiples included.
    for (size_t size : {1u, 10239u, 10240u, 10241u, 20480u, 65536u}) {
        SCOPED_TRACE(size);
        const std::string image = Noise(size, static_cast<unsigned>(size));
        ASSERT_TRUE(WriteProgram(image));
        ASSERT_TRUE(WriteWholeFile(target, ""));
        EXPECT_EQ(1, JoinSplitParts(GetModuleHandleA(NULL), target.c_str(), base.c_str(), 1));
        EXPECT_EQ(image, Content(target));
    }
}

TEST_F(SplitJoin, PartsAlreadyThereAreJoinedWithoutTheUser)
{
    const std::string image = Noise(30720, 1);  // a multiple of the copy block
    const std::string first = Noise(12345, 2);
    const std::string last = Noise(777, 3) + InstallerMark();
    ASSERT_TRUE(WriteProgram(image));
    ASSERT_TRUE(WriteWholeFile(base + ".001", first));
    ASSERT_TRUE(WriteWholeFile(base + ".002", last));
    ASSERT_TRUE(WriteWholeFile(base + ".003", "a leftover behind the last part"));

    // Each disk is asked for at least a few hundred milliseconds, even when its part is there.
    std::set<std::string> shown;
    Driver watch([&] {
        HWND dialog = WaitForWindow(GetCurrentProcessId(), "PRODUCT", 10000);
        while (IsWindow(dialog)) {
            shown.insert(StatusText(dialog));
            Sleep(20);
        }
    });
    EXPECT_EQ(1, Join(target, base, 0));
    watch.Finish();
    EXPECT_EQ(1u, shown.count("Please insert disk 2.")) << "disk 2 was not asked for";
    EXPECT_EQ(1u, shown.count("Please insert disk 3.")) << "disk 3 was not asked for";
    EXPECT_EQ(0u, shown.count("Please insert disk 4."));
    EXPECT_EQ(image + first + last, Content(target));
}

TEST_F(SplitJoin, APartThatArrivesWhileItsDiskIsAskedForIsTaken)
{
    const std::string image = Noise(5000, 4);
    const std::string first = Noise(10240, 5);
    const std::string last = Noise(20000, 6) + InstallerMark();
    ASSERT_TRUE(WriteProgram(image));
    ASSERT_TRUE(WriteWholeFile(base + ".001", first));

    bool asked = false, okEnabled = false, stillAsking = false;
    std::string okLabel, cancelLabel;
    Driver user([&] {
        HWND dialog = WaitForWindow(GetCurrentProcessId(), "PRODUCT", 10000);
        asked = WaitForStatus(dialog, "Please insert disk 3.", 10000);
        HWND ok = GetDlgItem(dialog, IDOK);
        okEnabled = IsWindowEnabled(ok) != FALSE;
        okLabel = WindowText(ok);
        cancelLabel = WindowText(GetDlgItem(dialog, IDCANCEL));
        // OK only acknowledges; the joining goes on asking.
        PressButton(dialog, "OK");
        Sleep(700);
        stillAsking = IsWindow(dialog) && StatusText(dialog) == "Please insert disk 3.";
        // The part appears whole, as a copy onto the media leaves it.
        WriteWholeFile(temp / "incoming", last);
        MoveFileA((temp / "incoming").c_str(), (base + ".002").c_str());
    });
    EXPECT_EQ(1, Join(target, base, 0));
    user.Finish();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ("OK", okLabel);
    EXPECT_EQ("Cancel", cancelLabel);
    EXPECT_TRUE(stillAsking);
    EXPECT_EQ(image + first + last, Content(target));
}

TEST_F(SplitJoin, CancelWhileADiskIsAskedForDeletesTheTarget)
{
    ASSERT_TRUE(WriteProgram(Noise(15000, 7)));

    bool asked = false;
    Driver user([&] {
        HWND dialog = WaitForWindow(GetCurrentProcessId(), "PRODUCT", 10000);
        asked = WaitForStatus(dialog, "Please insert disk 2.", 10000);
        PressButton(dialog, "Cancel");
    });
    EXPECT_EQ(0, Join(target, base, 0));
    user.Finish();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(PathExists(target));
    EXPECT_TRUE(VisibleWindowsOf(GetCurrentProcessId()).empty()) << "no message after a cancel";
}

// Answers every "Error" box with OK until stop is set; collects their texts, one per line.
class ErrorAnswerer {
public:
    ErrorAnswerer()
        : m_driver([this] {
              while (!m_stop) {
                  HWND box = WaitForWindow(GetCurrentProcessId(), "Error", 20);
                  if (box && !MessageBoxText(box).empty()) {
                      m_messages += MessageBoxText(box) + "\n";
                      PressButton(box, "OK");
                      WaitForWindowGone(box, 5000);
                  }
              }
          })
    {
    }
    // Stops answering and returns what was shown.
    std::string Messages()
    {
        m_stop = true;
        m_driver.Finish();
        return m_messages;
    }

private:
    volatile bool m_stop = false;
    std::string m_messages;
    Driver m_driver;
};

TEST_F(SplitJoin, FailuresAreShownOnceAndDeleteTheTarget)
{
    enum TargetState { WRITABLE, READ_ONLY, HELD_OPEN };
    struct Case {
        const char* what;
        TargetState target;
        bool programThere;
        size_t baseLength;  // 0: the usual base
        const char* message;
    } cases[] = {
        {"read-only target", READ_ONLY, true, 0, "Failed to open destination file."},
        {"target held open without write sharing", HELD_OPEN, true, 0, "Failed to open destination file."},
        {"no program file open", WRITABLE, false, 0, "Failed to read file."},
        // No part name fits, as past part 999.
        {"no name for the next part", WRITABLE, true, 257, "An unknown error occured while joining split file parts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveProgram();
        if (c.programThere)
            ASSERT_TRUE(WriteProgram(Noise(100, 8)));
        ASSERT_TRUE(WriteWholeFile(target, ""));
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.target == READ_ONLY) {
            SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
            // Wine leaves the attribute to the file's Unix permissions, which do not bind root.
            HANDLE probe = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       NULL, OPEN_EXISTING, 0, NULL);
            if (probe != INVALID_HANDLE_VALUE) {
                CloseHandle(probe);
                SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                continue;
            }
        }
        if (c.target == HELD_OPEN)
            holder = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);

        ErrorAnswerer user;
        EXPECT_EQ(0, Join(target, c.baseLength ? std::string(c.baseLength, 'b') : base, 0));
        EXPECT_EQ(std::string(c.message) + "\n", user.Messages());
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        if (c.target == WRITABLE)
            EXPECT_FALSE(PathExists(target));
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The executable part as the builder writes it: the image, then the digests of the parts.
std::string WithDigests(const std::string& image, const std::vector<std::string>& parts)
{
    std::string program = image;
    for (const std::string& part : parts) {
        unsigned char digest[SHA256_DIGEST_SIZE];
        Sha256(part.data(), part.size(), digest);
        program.append(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    unsigned char trailer[archive::kSplitTrailerSize];
    archive::WriteSplitTrailer(static_cast<std::uint32_t>(parts.size()), trailer);
    return program.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
}

TEST_F(SplitJoin, EachPartMustBeTheOneTheProgramHoldsTheDigestOf)
{
    const std::string image = Noise(12000, 11);
    const std::vector<std::string> built = {Noise(10240, 12), Noise(3000, 13) + InstallerMark()};
    const std::string program = WithDigests(image, built);
    std::string damaged = built[1];
    damaged[100] ^= 1;
    const std::string foreign = Noise(5000, 14) + InstallerMark();
    struct Case {
        const char* what;
        std::string first, second;
        const char* refused;  // the part named, or null
    } cases[] = {
        {"the parts it was built with", built[0], built[1], nullptr},
        {"another set's last part as .001", foreign, built[1], ".001"},
        {"a damaged last part", built[0], damaged, ".002"},
        {"a longer last part", built[0], built[1] + "more", ".002"},
    };
    ASSERT_TRUE(WriteProgram(program));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteWholeFile(base + ".001", c.first));
        ASSERT_TRUE(WriteWholeFile(base + ".002", c.second));
        ASSERT_TRUE(WriteWholeFile(target, ""));
        ErrorAnswerer user;
        EXPECT_EQ(c.refused ? 0 : 1, Join(target, base, 0));
        if (c.refused) {
            EXPECT_EQ(base + c.refused + " is not a part of this installation, or it is damaged.\n", user.Messages());
            EXPECT_FALSE(PathExists(target));
        } else {
            EXPECT_EQ("", user.Messages());
            EXPECT_EQ(image + built[0] + built[1], Content(target)) << "the digests stay behind";
        }
    }
    // The first stage's copy takes them along, for the joining stage to check.
    ASSERT_TRUE(WriteWholeFile(target, ""));
    EXPECT_EQ(1, Join(target, base, 1));
    EXPECT_EQ(program, Content(target));
}

// Run twice: with the administrator rights Wine gives, and as a run without them
// (split_join_tests_unelevated). An elevated first stage puts its copy into a folder of its own in
// the Windows folder's Temp, whatever the temporary folder is, and leaves no such folder behind.
TEST_F(SplitJoin, FirstStageFailuresStartNothingAndLeaveNoCopy)
{
    const bool elevated = IsRunElevated();
    char windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, MAX_PATH));
    const std::string systemTemp = std::string(windows) + "\\Temp";
    const std::string chainFolders = ListFiles(systemTemp, "QSP*");
    struct Case {
        const char* what;
        const char* programContent;  // null: no program file
        std::string tempFolder;
        const char* messages;
    } cases[] = {
        {"no temporary file", "", temp / "missing\\",
         elevated ? "Failed to launch child process\n"
                  : "Failed to create temporary file in temporary files directory.\n"},
        {"no program file open", nullptr, temp.Path() + "\\",
         "Failed to read file.\n"
         "Failed to copy executable part of split installation to temporary files directory.\n"},
        {"a program file that is no program", "not a program", temp.Path() + "\\",
         "Failed to launch child process\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveProgram();
        if (c.programContent)
            ASSERT_TRUE(WriteProgram(c.programContent));
        ErrorAnswerer user;
        RunFirstSplitStage(GetModuleHandleA(NULL), SW_SHOW, "", CreateMutexA(NULL, FALSE, NULL),
                           c.tempFolder.c_str());
        EXPECT_EQ(c.messages, user.Messages());
        EXPECT_EQ("", ListFiles(temp.Path(), "EXE*"));
        EXPECT_EQ(chainFolders, ListFiles(systemTemp, "QSP*"));
    }
}

}  // namespace
