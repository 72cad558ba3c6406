#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "tests/ldbusers/support.h"
#include "tests/msldbusr/support.h"

namespace quillmor::ldbusers_test {

using Clock = std::chrono::steady_clock;

namespace {

// One argument as the C runtime splits a command line back into argv.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quoted(program);
    for (const auto& a : args)
        line += " " + quoted(a);
    return line;
}

class Handle {
  public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    HANDLE* out() { return &h_; }
    void reset() {
        if (h_ && h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }

  private:
    HANDLE h_ = nullptr;
};

// A pipe; neither end is inheritable until start_child() hands one to a child.
bool make_pipe(Handle& read_end, Handle& write_end) {
    return CreatePipe(read_end.out(), write_end.out(), nullptr, 0) != 0;
}

// Starts a program with `in`, `out` and `err` as its standard handles. A
// child inherits every inheritable handle there is at that moment, so the
// ends meant for one child are inheritable only while that one is created:
// otherwise a long-lived child started beside a short one (tests start them
// from several threads) would keep the short one's pipes open, and its
// reader would wait for the long one to end.
bool start_child(const std::string& program, const std::vector<std::string>& args,
           const std::string& folder, HANDLE in, HANDLE out, HANDLE err,
           PROCESS_INFORMATION& pi) {
    static std::mutex one_at_a_time;
    const std::lock_guard<std::mutex> lock(one_at_a_time);
    const HANDLE handed[] = {in, out, err};
    for (HANDLE h : handed)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::string line = command_line(program, args);
    const bool ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
    for (HANDLE h : handed)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    return ok;
}

// A file for a child's output, gone when the last handle to it closes. The
// child writes through the handle it inherits, which shares the file
// position with ours: read from the start once it has ended.
bool make_output_file(Handle& file) {
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "ldb", 0, name))
        return false;
    *file.out() = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return file.get() != INVALID_HANDLE_VALUE;
}

void read_all(HANDLE from, std::string& into) {
    SetFilePointer(from, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0)
        into.append(buffer, n);
}

} // namespace

std::string program_folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of('\\') + 1);
}

std::string ldbusers_program() {
    return program_folder() + "ldbusers.exe";
}

Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& folder, int timeout_ms, const std::vector<std::string>& env) {
    Result result;
    if (!env.empty()) {
        result.err = "settings of the environment are not given to Windows programs here";
        return result;
    }
    const auto start = Clock::now();
    // The output goes to files, not to pipes read by threads of this
    // process while it waits: a 32-bit process under qemu-user dies when a
    // thread's blocking read of a pipe ends with the child (Wine reads the
    // server's answer into the buffer and gets EFAULT, then takes the signal
    // for a trap number that qemu does not give).
    Handle out_file, err_file;
    if (!make_output_file(out_file) || !make_output_file(err_file))
        return result;
    Handle nothing;
    *nothing.out() = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    PROCESS_INFORMATION pi{};
    if (!start_child(program, args, folder, nothing.get(), out_file.get(), err_file.get(), pi)) {
        result.err = "cannot start " + program;
        return result;
    }
    Handle process, thread;
    *process.out() = pi.hProcess;
    *thread.out() = pi.hThread;
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 10000);
        result.code = -1;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        result.code = static_cast<int>(code);
    }
    read_all(out_file.get(), result.out);
    read_all(err_file.get(), result.err);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

struct Child::Impl {
    Handle process;
    Handle to_child;
    Handle from_child;
};

Child::Child(const std::string& program, const std::vector<std::string>& args) : impl_(new Impl) {
    Handle in_read, out_write;
    if (!make_pipe(in_read, impl_->to_child) || !make_pipe(impl_->from_child, out_write))
        return;
    PROCESS_INFORMATION pi{};
    if (start_child(program, args, "", in_read.get(), out_write.get(), GetStdHandle(STD_ERROR_HANDLE),
              pi)) {
        *impl_->process.out() = pi.hProcess;
        CloseHandle(pi.hThread);
    }
}

Child::~Child() {
    if (impl_->process.get() && finish(5000) == -1 && impl_->process.get()) {
        TerminateProcess(impl_->process.get(), 1);
        WaitForSingleObject(impl_->process.get(), 10000);
    }
    delete impl_;
}

bool Child::started() const {
    return impl_->process.get() != nullptr;
}

bool Child::next_line(std::string& line, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pending_.take(line))
            return true;
        DWORD available = 0;
        if (!PeekNamedPipe(impl_->from_child.get(), nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available) {
            char buffer[512];
            DWORD n = 0;
            if (!ReadFile(impl_->from_child.get(), buffer, std::min<DWORD>(available, sizeof buffer),
                          &n, nullptr))
                return false;
            pending_.append(buffer, n);
            continue;
        }
        if (Clock::now() > deadline)
            return false;
        // A pipe cannot be waited on with a time limit: look again shortly.
        Sleep(2);
    }
}

bool Child::send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    return impl_->to_child.get() &&
           WriteFile(impl_->to_child.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr) &&
           written == text.size();
}

bool Child::command(const std::string& line, const std::string& expect) {
    std::string answer;
    return send(line) && next_line(answer) && answer == expect;
}

int Child::finish(int timeout_ms) {
    if (!impl_->process.get())
        return -1;
    impl_->to_child.reset();
    int code = -1;
    if (WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0) {
        DWORD c = 0;
        GetExitCodeProcess(impl_->process.get(), &c);
        code = static_cast<int>(c);
    } else {
        TerminateProcess(impl_->process.get(), 1);
        WaitForSingleObject(impl_->process.get(), 10000);
    }
    impl_->process.reset();
    return code;
}

// Emptied first, as the library's tests make theirs.
std::string scratch_folder(const std::string& name) {
    return quillmor::test::scratch_folder(name);
}

std::string in_folder(const std::string& folder, const std::string& file) {
    return folder + "\\" + file;
}

bool opens_counted() {
    return false;
}

namespace {

std::string system_text(DWORD error) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    std::string out(text, n);
    while (!out.empty() && std::string_view("\r\n .").find(out.back()) != std::string_view::npos)
        out.pop_back();
    return out + ": ";
}

} // namespace

std::string reason_absent() {
    return system_text(ERROR_FILE_NOT_FOUND);
}

std::string lines(const std::string& expected) {
    std::string out;
    for (char c : expected) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace quillmor::ldbusers_test
