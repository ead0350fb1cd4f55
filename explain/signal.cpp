// +CSQ: the signal's strength and bit error rate.

#include "explain/families.h"
#include "explain/words.h"
#include "text/answer_signal.h"

namespace talvero::explain {

namespace {

using namespace section;

// +CSQ: <rssi>: 2 to 30 are read as 2 * rssi - 114 dBm.
constexpr Row kCsqRssi[] = {
    {0, 0, "\u2212115 dBm or less", csq},
    {1, 1, "\u2212111 dBm", csq},
    {2, 30, "\u2212110 to \u221254 dBm in steps of 2 dB", csq},
    {31, 31, "\u221252 dBm or greater", csq},
    {99, 99, "not known or not detectable", csq},
};

// +CSQ: <ber>: the manual gives 0 to 7 as RXQUAL values and refers to GSM 05.08 for them.
constexpr Row kCsqBer[] = {
    {0, 0, "RXQUAL 0, a bit error rate below 0.2 %", rxqual},
    {1, 1, "RXQUAL 1, a bit error rate of 0.2 % to 0.4 %", rxqual},
    {2, 2, "RXQUAL 2, a bit error rate of 0.4 % to 0.8 %", rxqual},
    {3, 3, "RXQUAL 3, a bit error rate of 0.8 % to 1.6 %", rxqual},
    {4, 4, "RXQUAL 4, a bit error rate of 1.6 % to 3.2 %", rxqual},
    {5, 5, "RXQUAL 5, a bit error rate of 3.2 % to 6.4 %", rxqual},
    {6, 6, "RXQUAL 6, a bit error rate of 6.4 % to 12.8 %", rxqual},
    {7, 7, "RXQUAL 7, a bit error rate above 12.8 %", rxqual},
    {99, 99, "not known or not detectable", csq},
};

// The manual gives no words for how good a value is; Android's bars do, on the same <rssi>.
constexpr Row kGsmBars[] = {
    {0, 2, "none", gsm_bars},  {3, 4, "poor", gsm_bars},    {5, 7, "moderate", gsm_bars},
    {8, 11, "good", gsm_bars}, {12, 31, "great", gsm_bars},
};

std::optional<Meaning> read_csq(std::string_view line)
{
    const auto csq = text::read_csq(line);
    if (!csq) return std::nullopt;
    const Row* strength = find(kCsqRssi, csq->rssi);
    const Row* errors = find(kCsqBer, csq->ber);
    if (!strength || !errors) return std::nullopt;

    Words w("+CSQ: signal quality");
    w.cite(section::csq);
    if (strength->low < strength->high) {
        // The range 2 to 30 has one row: -110 dBm and 2 dB more per step.
        w.fact("Signal strength: " + signed_num(2 * csq->rssi - 114) + " dBm (<rssi> " + num(csq->rssi) +
               ")");
        w.cite(strength->source);
    } else {
        w.fact("Signal strength", *strength, "<rssi>", csq->rssi);
    }
    if (const Row* bar = find(kGsmBars, csq->rssi)) {
        std::string scale;
        for (const Row& row : kGsmBars) {
            if (!scale.empty()) scale += ", ";
            scale += num(row.low) + "\u2013" + num(row.high) + " " + text(row.words);
        }
        w.fact("In words: " + text(bar->words) + ", by Android's signal bars for GSM (" + scale + ")");
        w.cite(bar->source);
    }
    w.fact("Bit error rate", *errors, "<ber>", csq->ber);
    return w.done();
}

constexpr Reader kReaders[] = {{"+CSQ:", read_csq}};
constexpr Table kTables[] = {{"csq_rssi", kCsqRssi}, {"csq_ber", kCsqBer}, {"gsm_bars", kGsmBars}};

}  // namespace

const Family family::signal{"signal", kReaders, kTables};

}  // namespace talvero::explain
