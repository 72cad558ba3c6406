// What the library's tests share: the library loaded as the program loads
// it, result arrays read as the program reads them, scratch folders, and the
// fixture tool run as a concurrent client in a process of its own.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ldbfixture/fixture_files.h"

#include "tests/support/line_buffer.h"

namespace quillmor::test {

using GetUsersFn = std::int32_t(WINAPI*)(SAFEARRAY**, const char*, std::int32_t);

// The folder of this test program, where the build puts the library and the
// fixture tool beside it, with a trailing backslash.
std::string program_folder();

// msldbusr.dll from the program's folder, through LoadLibraryA and
// GetProcAddress("LDBUser_GetUsers"), released on destruction.
class Library {
  public:
    Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();
    bool loaded() const { return get_users_ != nullptr; }
    std::int32_t operator()(SAFEARRAY** users, const char* database, std::int32_t option) const {
        return get_users_(users, database, option);
    }

  private:
    HMODULE module_ = nullptr;
    GetUsersFn get_users_ = nullptr;
};

// The program's result array: VT_BSTR, one dimension, one element at index 1.
class ResultArray {
  public:
    ResultArray();
    explicit ResultArray(SAFEARRAY* adopt) : array_(adopt) {}
    ResultArray(const ResultArray&) = delete;
    ResultArray& operator=(const ResultArray&) = delete;
    ~ResultArray();
    SAFEARRAY** address() { return &array_; }
    SAFEARRAY* get() const { return array_; }
    LONG lower() const;
    LONG upper() const;
    // Elements lower() to upper(), each fetched with SafeArrayGetElement and
    // taken up to its first zero byte, as the program takes them.
    std::vector<std::string> names() const;
    // The byte length of element i's string.
    UINT byte_length(LONG i) const;

  private:
    SAFEARRAY* array_ = nullptr;
};

// A folder of its own under the test's scratch folder, emptied first.
std::string scratch_folder(const std::string& name);

// Writes `plan` as <folder>\<file> and returns the database's path.
std::string make_database(const std::string& folder, const std::string& file,
                          const fixture::FixturePlan& plan);

std::string lock_path_of(const std::string& database);

// A file's bytes as they are on disk (empty when it cannot be read).
std::vector<std::uint8_t> file_bytes(const std::string& path);

// Replaces a file with exactly these bytes; false when it cannot.
bool write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// ldbfixture.exe running as a client of its own, its standard input and
// output piped to the test. Every wait has a deadline.
class FixtureProcess {
  public:
    explicit FixtureProcess(const std::string& arguments);
    // The same with another build's fixture tool, by its Windows path.
    FixtureProcess(const std::string& exe, const std::string& arguments);
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;
    ~FixtureProcess();

    bool started() const { return process_ != nullptr; }
    // Waits for the next whole line of output; false at the deadline or at
    // the end of the output.
    bool next_line(std::string& line, DWORD timeout_ms = 10000);
    // Sends a line and waits for the answer `expect`.
    bool command(const std::string& line, const std::string& expect);
    // Sends "stop" and waits for the exit code; -1 when it does not end.
    int stop(DWORD timeout_ms = 10000);

  private:
    HANDLE process_ = nullptr;
    HANDLE to_child_ = nullptr;
    HANDLE from_child_ = nullptr;
    quillmor::testing::LineBuffer pending_;
};

} // namespace quillmor::test
