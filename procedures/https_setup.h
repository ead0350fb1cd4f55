#pragma once
// HTTPS with the server checked. The module does TLS itself, and checks the server's
// certificate against a CA of its own file system, at the time its clock reads, for the name
// the handshake asks for. So before AT+SHCONN the sequence writes the operator's CA file to
// the module (AT+CFSINIT, AT+CFSWFILE and the bytes after its DOWNLOAD, AT+CFSTERM), has it
// converted, names the server (SNI), sets the clock when it was never set since power-up, and
// names the CA for the HTTP client (AT+SHSSL). Never AT+SHSSL=1,"" (which checks nothing),
// and never "ignorertctime" (which skips the certificate's dates).

#include "procedures/steps.h"
#include "text/answer_clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvero::procedures {

// The most a CA file may hold: the module's whole file system (the AT manual's AT+CFSGFRS
// example reads 6391808 bytes; it gives no other bound on a file).
inline constexpr std::uint64_t kMostCaFileBytes = 6391808;
// One AT+CFSWFILE writes 1 to 10240 bytes, which must all come within its input time of 100
// to 10000 ms (the manual); a larger file goes in pieces, the first written from the start
// (mode 0), the others appended (mode 1).
inline constexpr std::size_t kMostWriteBytes = 10240;
inline constexpr milliseconds kWriteInputTime{10000};

// The certificate of the authority that signed the server's, as the operator's file holds it
// (PEM or DER; the module converts either).
struct CaCertificate {
    std::string bytes;
};

// Whether url begins with "https://" (the scheme in any case).
bool is_https(std::string_view url);

// The host of an https:// URL: what follows "https://" up to ':', '/', '?', '#' or the end;
// nullopt when that is empty or the URL is not https.
std::optional<std::string> https_host(std::string_view url);

// Why the URL typed may not be used: what quoted_parameter_problem says, or an https:// URL
// that names no host (its name goes to the module for the handshake). nullopt when it is fine.
std::optional<std::string> url_problem(std::string_view url);

// The CA file's name on the module: "ca-", 8 hex digits of the bytes' FNV-1a hash, then
// ".pem" (".der" for a file that is no PEM text). The same file gets the same name in every
// run, so a file already there is seen by its size; 15 characters, within AT+SHSSL's 20 and
// convert's 50.
std::string ca_file_name(std::string_view bytes);

// The bytes one write carries at line_rate (bits per second): what the line carries in half
// the write's input time, at most kMostWriteBytes (all of it when the rate is not known).
std::size_t write_piece_size(std::uint32_t line_rate);

// The time as the module's clock takes it: local time, and its offset from UTC in quarters of
// an hour (-96 to +96).
struct ModuleTime {
    text::DateTime local;
    int zone = 0;
};

// This computer's clock now.
ModuleTime computer_time();

// AT+CCLK="yy/MM/dd,hh:mm:ss±zz".
std::string set_clock_command(const ModuleTime& t);

// The line after "HTTP connection failed (SHCONN ERROR)." on HTTPS.
inline constexpr std::string_view kTlsRefusedAdvice =
    "HTTPS: the CA certificate chosen must be the one that signed the server's certificate, the "
    "module's clock must be right (AT+CCLK?), and the URL's host must be the server's own name.";

// The steps before AT+SHCONN, for a connection to host checked against ca. False when one was
// refused or not answered ("HTTPS setup failed: <command> was refused.", or "... got no
// answer.", logged) or the procedure is over.
bool set_up_https(Steps& s, const CaCertificate& ca, std::string_view host);

}  // namespace talvero::procedures
