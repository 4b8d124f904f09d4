// The encoding a cue sheet was written in: its mark or valid UTF-8, else
// uchardet's guess and the encodings sheets are written in, each reading
// held against what text in that encoding looks like.
#include "split/cue_sheet.h"

#include "common/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <uchardet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace mirdavel::split {

namespace {

// The locale's codec stands for QStringConverter::System under this name.
const QByteArray SYSTEM_CODEC = QByteArrayLiteral("System");
// What programs set to "ANSI" write on Western systems; Latin-1's letters
// are its letters.
const QByteArray WESTERN_CODEC = QByteArrayLiteral("windows-1252");

// A reading whose share of natural characters is below this is mojibake.
constexpr double LEAST_SHARE = 0.5;
// uchardet's guess counts this much more than the share of its reading: it
// decides between readings that look alike, never for one that is mojibake.
constexpr double GUESS_WEIGHT = 0.25;

QStringDecoder decoder_for(const QByteArray &codec)
{
    if (codec == SYSTEM_CODEC)
        return QStringDecoder(QStringConverter::System);
    return QStringDecoder(codec.constData());
}

QStringEncoder encoder_for(const QByteArray &codec)
{
    if (codec == SYSTEM_CODEC)
        return QStringEncoder(QStringConverter::System);
    return QStringEncoder(codec.constData());
}

std::optional<QString> decoded_without_error(const QByteArray &bytes, const QByteArray &codec)
{
    QStringDecoder decoder = decoder_for(codec);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool in(unsigned value, unsigned low, unsigned high)
{
    return value >= low && value <= high;
}

bool is_half_width_kana(char32_t c)
{
    return in(c, 0xff61, 0xff9f);
}

// How natural a two-byte character of an East Asian encoding is: 1 for its
// punctuation and most used characters, 0.5 for its less used ones, 0 for
// what text in it rarely holds (one encoding's bytes read in another decode
// to rare characters, kana rows or user-defined ones).
struct EastAsian {
    QByteArray codec;
    const char *shown;
    double (*weight)(unsigned lead, unsigned trail);
};

const std::array<EastAsian, 3> EAST_ASIAN = {{
    // GB2312's punctuation and full-width forms, its 3755 most used
    // characters (level 1), then its 3008 others (level 2).
    {QByteArrayLiteral("GB18030"), "GBK/GB18030",
     [](unsigned lead, unsigned trail) {
         if (!in(trail, 0xa1, 0xfe))
             return 0.0;
         if (in(lead, 0xa1, 0xa3) || in(lead, 0xb0, 0xd7))
             return 1.0;
         return in(lead, 0xd8, 0xf7) ? 0.5 : 0.0;
     }},
    // Big5's symbols and its 5401 frequent characters (A440-C67E), then
    // its 7652 less frequent ones (C940-F9D5).
    {QByteArrayLiteral("Big5"), "Big5",
     [](unsigned lead, unsigned trail) {
         if (in(lead, 0xa1, 0xa3) || in(lead, 0xa4, 0xc5) || (lead == 0xc6 && trail <= 0x7e))
             return 1.0;
         return in(lead, 0xc9, 0xf9) ? 0.5 : 0.0;
     }},
    // Symbols, kana and the first-level kanji (889F-9872), then the
    // second-level kanji (989F-EAA4).
    {QByteArrayLiteral("Shift_JIS"), "Shift-JIS",
     [](unsigned lead, unsigned trail) {
         if (in(lead, 0x81, 0x83) || (lead == 0x88 && trail >= 0x9f) || in(lead, 0x89, 0x97)
             || (lead == 0x98 && trail <= 0x72))
             return 1.0;
         return (lead == 0x98 && trail >= 0x9f) || in(lead, 0x99, 0x9f) || in(lead, 0xe0, 0xea) ? 0.5 : 0.0;
     }},
}};

// Characters no sheet's writer typed: controls beyond ASCII, private and
// unassigned code points, the replacement character. One of them refuses
// the reading whole.
bool never_typed(char32_t c)
{
    if (in(c, 0x80, 0x9f) || c == 0xfffd)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

// Typographic punctuation and signs that titles hold.
bool is_usual_sign(char32_t c)
{
    static const std::u32string usual = U"\u00a0\u2018\u2019\u201a\u201c\u201d\u201e\u2013\u2014\u2026\u00ab\u00bb"
                                        U"\u00bf\u00a1\u00b7\u00b0\u00a9\u00ae\u2122\u20ac\u3000";
    return usual.find(c) != std::u32string::npos;
}

// The run of characters around `at` that `belongs` holds: [first, end).
template <typename Belongs>
std::pair<std::size_t, std::size_t> run_around(const std::u32string &text, std::size_t at, Belongs belongs)
{
    std::size_t first = at;
    while (first > 0 && belongs(text[first - 1]))
        --first;
    std::size_t end = at + 1;
    while (end < text.size() && belongs(text[end]))
        ++end;
    return {first, end};
}

bool is_letter(char32_t c)
{
    return QChar::isLetter(c);
}

bool is_wide_letter(char32_t c)
{
    return c >= 0x80 && QChar::isLetter(c);
}

// How natural a character beyond ASCII read in a one-byte encoding (or a
// multi-byte one of uchardet's other than the East Asian three) is. Letters
// with accents stand one or two together in a word of plain letters, or
// alone ("Café", "Größe", "à l’amour"), among plain characters and usual
// signs: longer runs, or runs among other signs, are what East Asian bytes
// read as Latin-1 make. Letters of other scripts make words of their own
// script, capitalised, in capitals or in small letters.
double natural_weight(const std::u32string &text, std::size_t at)
{
    const char32_t c = text[at];
    if (!QChar::isLetter(c))
        return is_usual_sign(c) ? 1.0 : 0.0;
    const auto [word_first, word_end] = run_around(text, at, is_letter);
    const QChar::Script script = QChar::script(c);
    switch (script) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
        // Whether such a character is common is the East Asian weights' to
        // tell: read here, it only passes.
        return 0.5;
    case QChar::Script_Latin: {
        const auto [first, end] = run_around(text, at, is_wide_letter);
        const auto plain = [](char32_t next) { return next < 0x80 || is_usual_sign(next); };
        const bool among_plain = (first == 0 || plain(text[first - 1])) && (end == text.size() || plain(text[end]));
        const bool plain_word = word_end - word_first == 1
            || std::any_of(text.begin() + static_cast<std::ptrdiff_t>(word_first),
                           text.begin() + static_cast<std::ptrdiff_t>(word_end), [](char32_t l) { return l < 0x80; });
        return end - first <= 2 && among_plain && plain_word ? 1.0 : 0.0;
    }
    default: {
        bool lower_after_first = true;
        bool all_upper = true;
        for (std::size_t i = word_first; i < word_end; ++i) {
            if (QChar::script(text[i]) != script)
                return 0.0;
            lower_after_first = lower_after_first && (i == word_first || !QChar::isUpper(text[i]));
            all_upper = all_upper && !QChar::isLower(text[i]);
        }
        return lower_after_first || all_upper ? 1.0 : 0.0;
    }
    }
}

// The share of the text's characters beyond ASCII that are natural in the
// encoding it was read in (East Asian, or null for the others); none when
// it holds a character nobody typed.
std::optional<double> natural_share(const QString &text, const EastAsian *east_asian)
{
    std::u32string points;
    for (const char32_t c : text.toUcs4())
        points += c;
    std::optional<QStringEncoder> encoder;
    if (east_asian)
        encoder.emplace(encoder_for(east_asian->codec));
    std::int64_t wide = 0;
    double natural = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c < 0x80)
            continue;
        if (never_typed(c))
            return std::nullopt;
        ++wide;
        if (!east_asian) {
            natural += natural_weight(points, i);
        } else if (is_half_width_kana(c)) {
            // Half-width kana come in words; one alone is a stray byte.
            const bool in_word = (i > 0 && is_half_width_kana(points[i - 1]))
                || (i + 1 < points.size() && is_half_width_kana(points[i + 1]));
            natural += in_word && east_asian->codec == QByteArrayLiteral("Shift_JIS") ? 1.0 : 0.0;
        } else {
            // Beside a plain letter, it is a letter with an accent and the
            // byte after it read as one character.
            const bool by_plain_letter = (i > 0 && points[i - 1] < 0x80 && QChar::isLetter(points[i - 1]))
                || (i + 1 < points.size() && points[i + 1] < 0x80 && QChar::isLetter(points[i + 1]));
            const QByteArray bytes = encoder->encode(QString::fromUcs4(&c, 1));
            if (bytes.size() == 2 && !by_plain_letter)
                natural += east_asian->weight(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
        }
    }
    return wide == 0 ? 1.0 : natural / static_cast<double>(wide);
}

bool is_utf8_codec(const QByteArray &codec)
{
    if (codec.isEmpty())
        return true;
    const QByteArray name = codec == SYSTEM_CODEC
        ? QByteArray(QStringConverter::nameForEncoding(QStringConverter::System))
        : codec;
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// uchardet's name for the bytes' encoding; empty when it has none.
QByteArray uchardet_guess(const QByteArray &bytes)
{
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector
        || uchardet_handle_data(detector.get(), bytes.constData(), static_cast<std::size_t>(bytes.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get())).toUpper();
}

struct Reading {
    QByteArray codec;
    QString shown;
    const EastAsian *east_asian = nullptr;
    bool is_locale = false;
    bool is_guess = false;
};

// The readings to weigh, in the order that decides a tie after the
// locale's codec: the East Asian three, the locale's, the Western one,
// and a multi-byte guess of uchardet's of another kind. A one-byte guess
// weighs nothing: on the few letters of a sheet uchardet tells Latin
// alphabets (and Greek) apart by chance, so one-byte sheets are read in
// the system's own one-byte codec or the Western one.
std::vector<Reading> readings_of(const QByteArray &guess, const QByteArray &locale_codec)
{
    const bool locale_is_own = !is_utf8_codec(locale_codec);
    const auto same = [](const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // The guess that weighs: a multi-byte encoding.
    const QByteArray guessed = [&]() -> QByteArray {
        if (guess.isEmpty() || guess == "ASCII" || guess.startsWith("UTF-"))
            return {};
        if (guess == "GB18030" || guess == "GB2312" || guess == "GBK" || guess == "HZ-GB-2312")
            return QByteArrayLiteral("GB18030");
        if (guess == "BIG5" || guess == "EUC-TW")
            return QByteArrayLiteral("Big5");
        if (guess == "SHIFT_JIS" || guess == "CP932")
            return QByteArrayLiteral("Shift_JIS");
        if (guess.startsWith("EUC-") || guess.startsWith("ISO-2022-") || guess == "UHC")
            return guess;
        return {};
    }();
    std::vector<Reading> readings;
    const auto add = [&](const QByteArray &codec, const QString &shown, const EastAsian *east_asian) {
        for (Reading &known : readings) {
            if (same(known.codec, codec))
                return;
        }
        readings.push_back({codec, shown, east_asian, locale_is_own && same(codec, locale_codec), same(codec, guessed)});
    };
    for (const EastAsian &encoding : EAST_ASIAN)
        add(encoding.codec, QString::fromLatin1(encoding.shown), &encoding);
    if (locale_is_own) {
        add(locale_codec,
            locale_codec == SYSTEM_CODEC ? QCoreApplication::translate("Split", "系统默认编码")
                                         : QString::fromLatin1(locale_codec),
            nullptr);
    }
    add(WESTERN_CODEC, QString::fromLatin1(WESTERN_CODEC), nullptr);
    if (!guessed.isEmpty())
        add(guessed, QString::fromLatin1(guessed), nullptr);
    return readings;
}

} // namespace

CueText decode_cue_bytes(const QByteArray &bytes, const QByteArray &locale_codec)
{
    if (bytes.startsWith("\xef\xbb\xbf")) {
        if (const auto text = decoded_without_error(bytes.mid(3), QByteArrayLiteral("UTF-8")))
            return {*text, QStringLiteral("UTF-8 (BOM)")};
    }
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        const QByteArray codec = bytes.startsWith("\xff\xfe") ? QByteArrayLiteral("UTF-16LE")
                                                             : QByteArrayLiteral("UTF-16BE");
        if (const auto text = decoded_without_error(bytes.mid(2), codec))
            return {*text, QString::fromLatin1(codec) + QStringLiteral(" (BOM)")};
    }
    if (const auto text = decoded_without_error(bytes, QByteArrayLiteral("UTF-8")))
        return {*text, QStringLiteral("UTF-8")};

    std::optional<CueText> best;
    double best_weight = 0.0;
    bool best_is_locale = false;
    for (const Reading &reading : readings_of(uchardet_guess(bytes), locale_codec)) {
        const std::optional<QString> text = decoded_without_error(bytes, reading.codec);
        if (!text)
            continue;
        const std::optional<double> share = natural_share(*text, reading.east_asian);
        if (!share || *share < LEAST_SHARE)
            continue;
        const double weight = *share + (reading.is_guess ? GUESS_WEIGHT : 0.0);
        // The locale's codec wins a tie: it is the one the sheet's writer
        // most likely used.
        if (!best || weight > best_weight || (weight == best_weight && reading.is_locale && !best_is_locale)) {
            best = CueText{*text, reading.shown};
            best_weight = weight;
            best_is_locale = reading.is_locale;
        }
    }
    if (best)
        return *best;
    throw Error(QCoreApplication::translate(
        "Split", "无法识别 CUE 文件的编码（已尝试 UTF-8、GBK/GB18030、Big5、Shift-JIS、Windows-1252 和系统默认编码）"));
}

CueRead read_cue_sheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("Split", "无法读取 CUE 文件：%1").arg(file.errorString()));
    const CueText text = decode_cue_bytes(file.readAll(), SYSTEM_CODEC);
    return {parse_cue_text(text.text), text.encoding};
}

} // namespace mirdavel::split
