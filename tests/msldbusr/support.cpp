/*
 * Helpers shared by the library tests. They find the test program's own folder, load the DLL from
 * it and look up its entry point, and own the one-element BSTR SAFEARRAY the DLL fills and read it
 * back byte for byte. They also make empty scratch folders and fixture databases, read and write
 * whole files, and drive ldbfixture.exe through a pair of pipes: each command is one line written,
 * and each answer one line read within a timeout.
 */
#include "tests/msldbusr/support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "msldbusr/lockfile/lock_path.h"
#include "win/unique_handle.h"

namespace quillmor::test {

std::string program_folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    // The trailing backslash is kept so callers append file names directly. A path without one
    // gives an empty string.
    return s.substr(0, s.find_last_of('\\') + 1);
}

Library::Library() {
    // Loaded by full path from the program folder, so the DLL beside the tests is the one
    // exercised. get_users_ is assigned only when the load succeeds.
    module_ = LoadLibraryA((program_folder() + "msldbusr.dll").c_str());
    if (module_)
        get_users_ = reinterpret_cast<GetUsersFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "LDBUser_GetUsers")));
}

Library::~Library() {
    if (module_)
        FreeLibrary(module_);
}

ResultArray::ResultArray() {
    SAFEARRAYBOUND bound{1, 1};
    // One element with lower bound 1, the shape the DLL expects to receive and possibly replace.
    array_ = SafeArrayCreate(VT_BSTR, 1, &bound);
}

ResultArray::~ResultArray() {
    if (array_)
        SafeArrayDestroy(array_);
}

LONG ResultArray::lower() const {
    LONG v = 0;
    // The return code is ignored, so a failed call yields 0.
    SafeArrayGetLBound(array_, 1, &v);
    return v;
}

LONG ResultArray::upper() const {
    LONG v = 0;
    SafeArrayGetUBound(array_, 1, &v);
    return v;
}

std::vector<std::string> ResultArray::names() const {
    std::vector<std::string> out;
    // Bounds are read again on each pass from the array as the DLL left it.
    for (LONG i = lower(); i <= upper(); ++i) {
        BSTR element = nullptr;
        // A failed element read is recorded as a marker, so the count of names still matches the
        // bounds.
        if (FAILED(SafeArrayGetElement(array_, &i, &element))) {
            out.push_back("<no element>");
            continue;
        }
        // The DLL stores narrow bytes in each BSTR, so the text is read as chars up to its first
        // zero byte. A null BSTR gives an empty name.
        out.push_back(element ? std::string(reinterpret_cast<const char*>(element))
                              : std::string());
        // SafeArrayGetElement hands back a copy of the BSTR, which must be freed here.
        SysFreeString(element);
    }
    return out;
}

UINT ResultArray::byte_length(LONG i) const {
    BSTR element = nullptr;
    if (FAILED(SafeArrayGetElement(array_, &i, &element)))
        return 0;
    // Counts stored bytes, not characters. A null element gives 0.
    const UINT n = SysStringByteLen(element);
    SysFreeString(element);
    return n;
}

namespace {

void remove_tree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        // Depth first: files are deleted and subfolders emptied before the folder itself is
        // removed. Failures are ignored.
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

std::string scratch_folder(const std::string& name) {
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd); // ctest's scratch folder for this program
    std::string folder = std::string(cwd) + "\\" + name;
    // Anything left by an earlier run is removed, so each test starts from an empty folder.
    remove_tree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string make_database(const std::string& folder, const std::string& file,
                          const fixture::FixturePlan& plan) {
    const std::string database = folder + "\\" + file;
    std::string error;
    if (!fixture::write_fixture(database, plan, error))
        throw std::runtime_error(error);
    return database;
}

std::string lock_path_of(const std::string& database) {
    // Uses the library's own lock-path lookup, so tests lock and read the same file the DLL
    // probes.
    return *lockfile::lock_file_path(database);
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    // Opened with full sharing, so reading works while other handles hold the file. An open
    // failure yields an empty vector.
    const win::UniqueFile f(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<std::uint8_t> bytes;
    if (!f)
        return bytes;
    std::uint8_t buffer[4096];
    DWORD n = 0;
    // Reads 4096-byte chunks until ReadFile fails or reports 0 bytes at the end of the file.
    while (ReadFile(f.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

bool write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // CREATE_ALWAYS truncates an existing file. An empty vector therefore leaves an empty file and
    // skips the write.
    const win::UniqueFile f(CreateFileA(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f)
        return false;
    DWORD n = 0;
    return bytes.empty() ||
           (WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
            n == bytes.size());
}

FixtureProcess::FixtureProcess(const std::string& arguments)
    : FixtureProcess(program_folder() + "ldbfixture.exe", arguments) {}

FixtureProcess::FixtureProcess(const std::string& exe, const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    // Two pipes: the child's stdin is fed through to_child_, and its stdout is read through
    // from_child_.
    if (!CreatePipe(&child_in, &to_child_, &inherit, 0))
        return;
    if (!CreatePipe(&from_child_, &child_out, &inherit, 0)) {
        CloseHandle(child_in);
        return;
    }
    // Only the child's ends are inherited. If the parent's ends were inherited, the child would
    // keep its own input open, and closing to_child_ would not end that input.
    SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command-line buffer, so a mutable copy is passed.
    std::string command = "\"" + exe + "\" " + arguments;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
        process_ = pi.hProcess;
        CloseHandle(pi.hThread);
    }
    // The parent's copies of the child's ends are closed, so only the child holds them after the
    // start.
    CloseHandle(child_in);
    CloseHandle(child_out);
}

FixtureProcess::~FixtureProcess() {
    // A child that is still running is asked to stop first. If it does not exit in time, it is
    // terminated and given up to 10 seconds to end.
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT && stop() == -1) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
    }
    if (to_child_)
        CloseHandle(to_child_);
    if (from_child_)
        CloseHandle(from_child_);
    if (process_)
        CloseHandle(process_);
}

bool FixtureProcess::next_line(std::string& line, DWORD timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // A line already buffered is returned before the pipe is touched again.
        if (pending_.take(line))
            return true;
        DWORD available = 0;
        // PeekNamedPipe never blocks, so the deadline is checked between reads. It fails once the
        // pipe breaks, for example when the child has exited.
        if (!PeekNamedPipe(from_child_, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available) {
            char buffer[512];
            DWORD n = 0;
            if (!ReadFile(from_child_, buffer, std::min<DWORD>(available, sizeof buffer), &n,
                          nullptr))
                return false;
            // Bytes are read only as far as available, and pending_ keeps any part of a line until
            // the rest arrives.
            pending_.append(buffer, n);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(5);
    }
}

bool FixtureProcess::command(const std::string& line, const std::string& expect) {
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!WriteFile(to_child_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return false;
    std::string answer;
    // Exactly one answer line is read, and it must equal expect.
    return next_line(answer) && answer == expect;
}

int FixtureProcess::stop(DWORD timeout_ms) {
    if (!process_)
        return -1;
    if (to_child_) {
        DWORD written = 0;
        // After "stop", the write end is closed so the child also sees the end of its input. A
        // second call skips this and only waits.
        WriteFile(to_child_, "stop\n", 5, &written, nullptr);
        CloseHandle(to_child_);
        to_child_ = nullptr;
    }
    // Returns -1 when there is no process or it has not exited within timeout_ms; otherwise its
    // exit code.
    if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
}

} // namespace quillmor::test
