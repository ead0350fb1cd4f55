// Win32 backend of the serial facility.
//
// Every transfer is overlapped, and every wait watches the I/O's event together with a
// manual-reset "cancel" event that close() sets, so close() can wake a read or a write at
// once from any thread. An operation never returns while its I/O is still pending: on
// close (or when it gives up) it cancels that I/O and waits for the driver to finish with
// it, so the OVERLAPPED and the buffer are free by the time it leaves.

#include "text/win32_text.h"
// After windows.h:
#include "serial/serial_port.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace talvero::serial {
namespace {

using text::win32::to_utf8;
using text::win32::to_wide;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kClosedText = "The port is closed";
constexpr std::string_view kClosedDuringReadText = "The port was closed during the read";
constexpr std::string_view kClosedDuringWriteText = "The port was closed during the write";

// Longest single WriteFile / ReadFile; larger requests are done in several. Reads go
// straight into the result string, so theirs is kept to what a burst can hold.
constexpr DWORD kMaxWriteChunk = 1u << 20;
constexpr DWORD kMaxReadChunk = 64u * 1024;

// How long past its own timeout a read is left to the driver before we cancel it
// ourselves; only a driver that ignores COMMTIMEOUTS ever gets this far.
constexpr milliseconds kDriverGrace{200};

// When a driver hands back an empty transfer before the time-out we asked for (Wine ends
// an empty read when its interval timer runs out), the loop pauses this long before
// asking again, so it cannot spin.
constexpr milliseconds kEmptyTransferPause{10};

// A read that ran out of time is not a failure. Windows reports it as success with fewer
// bytes; Wine's GetOverlappedResult turns the same STATUS_TIMEOUT into an error, and some
// drivers report an I/O time-out.
bool is_read_timeout(DWORD error)
{
    return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT || error == ERROR_SEM_TIMEOUT;
}

bool is_supported_baud(std::uint32_t baud)
{
    return std::ranges::find(kLineRates, baud) != std::end(kLineRates);
}

// The system's own wording for an error code, in the user's language, as UTF-8.
std::string system_message(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (len > 0 && buffer != nullptr) {
        text = to_utf8(std::wstring_view(buffer, len));
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "Windows error " + std::to_string(code);
    }
    return text;
}

// "COM12" must be opened through the device namespace: only COM1..COM9 are also
// reachable by their bare name.
std::wstring device_path(const std::wstring& name)
{
    if (name.starts_with(L"\\\\.\\") || name.starts_with(L"\\\\?\\")) {
        return name;
    }
    return L"\\\\.\\" + name;
}

DWORD clamp_to_dword_ms(milliseconds ms)
{
    // In COMMTIMEOUTS 0 means "no time-out" and MAXDWORD has special meanings of its own.
    const auto count = std::clamp<milliseconds::rep>(ms.count(), 1, MAXDWORD - 1);
    return static_cast<DWORD>(count);
}

milliseconds ceil_ms(Clock::duration d)
{
    return std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(d));
}

class Win32SerialPort final : public SerialPort {
public:
    Win32SerialPort(HANDLE handle, HANDLE cancel_event, HANDLE read_event, HANDLE write_event)
        : handle_(handle), cancel_event_(cancel_event), read_event_(read_event), write_event_(write_event)
    {
    }

    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    ~Win32SerialPort() override
    {
        close();
        CloseHandle(cancel_event_);
        CloseHandle(read_event_);
        CloseHandle(write_event_);
    }

    ReadResult read(std::size_t max_bytes, ReadWindow window) override;
    WriteResult write(std::span<const char> data) override;

    bool is_open() const override
    {
        std::lock_guard lock(state_mutex_);
        return !closed_;
    }

    void close() override;

private:
    // The outcome of one overlapped transfer once the driver is done with it.
    struct Transfer {
        DWORD bytes = 0;
        DWORD error = ERROR_SUCCESS;  // ERROR_SUCCESS when it completed normally
        bool cancelled_by_close = false;
        bool gave_up = false;  // we cancelled it because wait_ms ran out
    };

    // Counts an operation as inside the handle, so close() waits for it before releasing
    // the handle. False once the port is closed.
    bool enter();
    void leave();

    // Waits for a ReadFile/WriteFile already issued on ov (issued is that call's return
    // value). On close, or when wait_ms runs out, cancels it and still waits for the
    // driver to hand the OVERLAPPED back.
    Transfer finish(OVERLAPPED& ov, BOOL issued, DWORD wait_ms);

    bool set_read_timeouts(DWORD gap_ms, DWORD total_ms);

    // True once close() has begun. A driver that completes every transfer at once never
    // lets a wait see the cancel event, so the loops ask between transfers too.
    bool closing() const { return WaitForSingleObject(cancel_event_, 0) == WAIT_OBJECT_0; }

    // Bytes that arrived before a failure are handed on first (the reader drops the bytes
    // of a failed read); the failure is kept and reported by the next read, at once.
    ReadResult fail_keeping(ReadResult partial, DWORD error);
    // close() ended the read: what had arrived goes with it.
    static ReadResult closed_keeping(ReadResult partial);

    HANDLE handle_;
    const HANDLE cancel_event_;
    const HANDLE read_event_;
    const HANDLE write_event_;

    mutable std::mutex state_mutex_;
    std::condition_variable idle_;
    bool closed_ = false;
    bool released_ = false;
    int active_ = 0;

    // Serialises readers, so the one read OVERLAPPED is never shared.
    std::mutex read_mutex_;
    DWORD read_gap_ms_ = 0;  // the read time-outs the driver has now; 0 = not set yet
    DWORD read_total_ms_ = 0;
    std::string read_failure_;  // set once the device has failed a read

    // Serialises writers, so two command lines never interleave.
    std::mutex write_mutex_;
};

bool Win32SerialPort::enter()
{
    std::lock_guard lock(state_mutex_);
    if (closed_) {
        return false;
    }
    ++active_;
    return true;
}

void Win32SerialPort::leave()
{
    std::lock_guard lock(state_mutex_);
    if (--active_ == 0) {
        idle_.notify_all();
    }
}

void Win32SerialPort::close()
{
    std::unique_lock lock(state_mutex_);
    if (!closed_) {
        closed_ = true;
        SetEvent(cancel_event_);
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
        // Also covers I/O that another thread issued; an operation that issues its I/O
        // after this sees the cancel event instead and cancels its own.
        CancelIoEx(handle_, nullptr);
    }
    // No operation can enter any more, so this only waits for the ones inside to leave.
    idle_.wait(lock, [this] { return active_ == 0; });
    if (handle_ != INVALID_HANDLE_VALUE) {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        // Outside the lock: the driver may take a moment to let go of the device.
        lock.unlock();
        CloseHandle(handle);
        lock.lock();
        released_ = true;
        idle_.notify_all();
        return;
    }
    // Another thread is releasing the handle; the contract says it is gone when we return.
    idle_.wait(lock, [this] { return released_; });
}

Win32SerialPort::Transfer Win32SerialPort::finish(OVERLAPPED& ov, BOOL issued, DWORD wait_ms)
{
    Transfer t;
    if (!issued) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            t.error = error;
            return t;
        }
        const HANDLE events[] = {ov.hEvent, cancel_event_};
        // The I/O event comes first, so data that is already there wins over a close.
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, wait_ms);
        if (woke != WAIT_OBJECT_0) {
            t.cancelled_by_close = woke == WAIT_OBJECT_0 + 1;
            t.gave_up = !t.cancelled_by_close;
            CancelIoEx(handle_, &ov);
        }
    }
    // Waits for the driver even after a cancel: it may still be writing into our buffer.
    if (!GetOverlappedResult(handle_, &ov, &t.bytes, TRUE)) {
        t.error = GetLastError();
    }
    if (t.error == ERROR_SUCCESS) {
        t.cancelled_by_close = false;
        t.gave_up = false;
    }
    return t;
}

bool Win32SerialPort::set_read_timeouts(DWORD gap_ms, DWORD total_ms)
{
    if (gap_ms == read_gap_ms_ && total_ms == read_total_ms_) {
        return true;
    }
    // ReadFile ends gap_ms after the last byte, total_ms after it began, or when the
    // buffer is full, whichever comes first. (The "MAXDWORD, MAXDWORD, n" mode would
    // return on the first byte on Windows, but Wine never ends such a read before the
    // buffer is full, and CI runs this backend under Wine.)
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = gap_ms;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = total_ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(handle_, &timeouts)) {
        read_gap_ms_ = read_total_ms_ = 0;
        return false;
    }
    read_gap_ms_ = gap_ms;
    read_total_ms_ = total_ms;
    return true;
}

ReadResult Win32SerialPort::fail_keeping(ReadResult partial, DWORD error)
{
    read_failure_ = system_message(error);
    if (!partial.bytes.empty()) {
        return partial;
    }
    return {ReadStatus::failed, {}, read_failure_};
}

ReadResult Win32SerialPort::closed_keeping(ReadResult partial)
{
    partial.status = ReadStatus::closed;
    partial.error = std::string(kClosedDuringReadText);
    return partial;
}

ReadResult Win32SerialPort::read(std::size_t max_bytes, ReadWindow window)
{
    const auto deadline = Clock::now() + window.timeout;

    std::lock_guard reader(read_mutex_);
    if (!enter()) {
        return {ReadStatus::closed, {}, std::string(kClosedText)};
    }
    struct Leave {
        Win32SerialPort* port;
        ~Leave() { port->leave(); }
    } leave_on_return{this};

    ReadResult result;
    if (!read_failure_.empty()) {
        // Unplugged or failed: the handle is dead for good; a re-plugged device needs a
        // new open.
        return {ReadStatus::failed, {}, read_failure_};
    }
    if (max_bytes == 0) {
        return result;
    }

    // 0 would switch interval time-outs off altogether.
    const DWORD gap_ms = clamp_to_dword_ms(window.idle_gap);
    bool asked = false;
    for (;;) {
        if (closing()) {
            return closed_keeping(std::move(result));
        }
        const auto now = Clock::now();
        if (asked && now >= deadline) {
            return result;
        }
        asked = true;  // even a zero window takes what is already buffered

        // Normally one ReadFile covers the whole call: the driver waits for the first
        // byte, then for the line to go quiet. Once we hold bytes (a full chunk came),
        // the next one only waits out the gap.
        auto budget = ceil_ms(deadline - now);
        if (!result.bytes.empty()) {
            budget = std::min(budget, milliseconds{gap_ms});
        }
        const DWORD budget_ms = clamp_to_dword_ms(budget);
        if (!set_read_timeouts(gap_ms, budget_ms)) {
            const DWORD error = GetLastError();
            if (closing()) {
                return closed_keeping(std::move(result));
            }
            return fail_keeping(std::move(result), error);
        }

        const std::size_t old_size = result.bytes.size();
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(max_bytes - old_size, kMaxReadChunk));
        result.bytes.resize(old_size + chunk);

        OVERLAPPED ov{};
        ov.hEvent = read_event_;
        const BOOL issued = ReadFile(handle_, result.bytes.data() + old_size, chunk, nullptr, &ov);
        const auto wait_ms = clamp_to_dword_ms(milliseconds{budget_ms} + kDriverGrace);
        const Transfer t = finish(ov, issued, wait_ms);
        result.bytes.resize(old_size + t.bytes);

        if (t.cancelled_by_close) {
            return closed_keeping(std::move(result));
        }
        if (t.error != ERROR_SUCCESS && !t.gave_up && !is_read_timeout(t.error)) {
            // A close may have cancelled the read just before we saw the cancel event.
            if (closing()) {
                return closed_keeping(std::move(result));
            }
            return fail_keeping(std::move(result), t.error);
        }

        if (t.bytes > 0) {
            // Short of a full chunk means the driver saw the line go quiet (or the window
            // end); a full chunk means more may be waiting.
            if (result.bytes.size() >= max_bytes || t.bytes < chunk || t.gave_up) {
                return result;
            }
            continue;
        }
        if (!result.bytes.empty()) {
            return result;  // quiet for the gap after a full chunk
        }
        // Nothing yet. Windows ends an empty read only when the window is over, Wine also
        // when its interval timer (started with the read) runs out: pause briefly before
        // asking again rather than spin.
        const auto left = ceil_ms(deadline - Clock::now());
        if (left.count() > 0) {
            WaitForSingleObject(cancel_event_, clamp_to_dword_ms(std::min(left, kEmptyTransferPause)));
        }
    }
}

WriteResult Win32SerialPort::write(std::span<const char> data)
{
    std::lock_guard writer(write_mutex_);
    if (!enter()) {
        return {WriteStatus::closed, std::string(kClosedText)};
    }
    struct Leave {
        Win32SerialPort* port;
        ~Leave() { port->leave(); }
    } leave_on_return{this};

    std::size_t written = 0;
    while (written < data.size()) {
        if (closing()) {
            return {WriteStatus::closed, std::string(kClosedDuringWriteText)};
        }
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, kMaxWriteChunk));
        OVERLAPPED ov{};
        ov.hEvent = write_event_;
        const BOOL issued = WriteFile(handle_, data.data() + written, chunk, nullptr, &ov);
        const Transfer t = finish(ov, issued, INFINITE);
        written += t.bytes;
        if (t.cancelled_by_close) {
            return {WriteStatus::closed, std::string(kClosedDuringWriteText)};
        }
        if (t.error != ERROR_SUCCESS) {
            if (closing()) {
                return {WriteStatus::closed, std::string(kClosedDuringWriteText)};
            }
            return {WriteStatus::failed, system_message(t.error)};
        }
        if (t.bytes == 0) {
            // Nothing taken without an error: give the driver a moment rather than spin.
            WaitForSingleObject(cancel_event_, clamp_to_dword_ms(kEmptyTransferPause));
        }
    }
    return {};
}

OpenResult open_failure(const std::string& name, const std::string& why)
{
    return {nullptr, "Could not open " + name + ": " + why, {}};
}

}  // namespace

OpenResult open_serial_port(const std::string& name, std::uint32_t baud)
{
    if (name.empty()) {
        return {nullptr, "Could not open the port: no port name given.", {}};
    }
    if (!is_supported_baud(baud)) {
        return open_failure(name, "unsupported baud rate " + std::to_string(baud));
    }
    const std::wstring wide_name = to_wide(name);
    if (wide_name.empty()) {
        return open_failure(name, "the name is not valid UTF-8.");
    }

    // Share mode 0: a second program (or a second connection) gets "Access is denied".
    const HANDLE handle = CreateFileW(device_path(wide_name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return open_failure(name, system_message(GetLastError()));
    }
    auto give_up = [&](const std::string& why) {
        CloseHandle(handle);
        return open_failure(name, why);
    };

    // Only advice to the driver; a bigger input queue rides out bursts at high rates.
    SetupComm(handle, 64 * 1024, 4 * 1024);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) {
        return give_up(system_message(GetLastError()));
    }
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // A framing or overrun error must not make every later ReadFile fail until someone
    // calls ClearCommError.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        const DWORD error = GetLastError();
        return give_up("cannot set " + std::to_string(baud) + " bd, 8N1: " + system_message(error));
    }

    // Each read sets its own window; writes never time out.
    const ReadWindow window{};
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = clamp_to_dword_ms(window.idle_gap);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = clamp_to_dword_ms(window.timeout);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(handle, &timeouts)) {
        return give_up(system_message(GetLastError()));
    }

    // Whatever the device sent before we were listening belongs to nobody.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_RXABORT);
    DWORD line_errors = 0;
    ClearCommError(handle, &line_errors, nullptr);

    const HANDLE cancel_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE read_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE write_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (cancel_event == nullptr || read_event == nullptr || write_event == nullptr) {
        const DWORD error = GetLastError();
        for (const HANDLE event : {cancel_event, read_event, write_event}) {
            if (event != nullptr) {
                CloseHandle(event);
            }
        }
        return give_up(system_message(error));
    }

    auto port = std::make_shared<Win32SerialPort>(handle, cancel_event, read_event, write_event);
    return {std::move(port), {}, {}};
}

std::vector<Holder> sharing_with(const std::string&)
{
    return {};  // Windows opens a port for one program at a time
}

bool may_come_back(const std::string&)
{
    return true;
}

std::optional<std::string> device_identity(const std::string& name)
{
    // The DOS name's target (\Device\USBSER000, \Device\Serial0): there while the port is.
    wchar_t target[1024];
    const DWORD n = QueryDosDeviceW(to_wide(name).c_str(), target, static_cast<DWORD>(std::size(target)));
    if (n == 0) return std::nullopt;
    return to_utf8(std::wstring(target));
}

}  // namespace talvero::serial
