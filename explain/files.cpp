// +CFSGFIS and DOWNLOAD: the module's file system, a file's size and the module waiting for a
// file's bytes.

#include "explain/families.h"
#include "explain/words.h"
#include "text/answer_files.h"

namespace talvero::explain {

namespace {

std::optional<Meaning> read_cfsgfis(std::string_view line)
{
    const auto size = text::read_cfsgfis(line);
    if (!size) return std::nullopt;
    Words w("+CFSGFIS: a file's size");
    w.cite(section::cfsgfis);
    w.fact("Size: " + num(static_cast<long long>(*size)) + (*size == 1 ? " byte" : " bytes") + " (<n>)");
    w.fact("Of the file named in AT+CFSGFIS=<index>,\"<file name>\", in the module's own file system");
    return w.done();
}

// The line alone: the module then takes raw bytes, not a command line.
std::optional<Meaning> read_download(std::string_view line)
{
    if (line != "DOWNLOAD") return std::nullopt;
    Words w("DOWNLOAD: the module waits for data");
    w.cite(section::cfswfile);
    w.fact("After AT+CFSWFILE=<index>,\"<file name>\",<mode>,<file size>,<input time>: the next "
           "<file size> bytes sent are the file's, if they come within <input time> ms; OK follows them");
    w.cite(section::fs_note);
    w.fact("After AT+SMTPBODY=<length>: the next <length> bytes are the e-mail's body");
    w.cite(section::smtpbody);
    return w.done();
}

constexpr Reader kReaders[] = {{"+CFSGFIS:", read_cfsgfis}, {"DOWNLOAD", read_download}};

}  // namespace

const Family family::files{"files", kReaders, {}};

}  // namespace talvero::explain
