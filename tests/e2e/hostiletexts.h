#pragma once

// Texts a hostile peer puts in names, descriptions and lines: the pieces that have broken a
// toolkit call before (mnemonics, accelerators, markup, control and reordering characters,
// broken and overlong UTF-8, format strings, lengths at and far beyond the fields), and
// texts built from them. Shared by the GUI's unit tests and the end-to-end fuzz test.
#include <random>
#include <string>
#include <vector>

namespace hostile {

// Each piece as raw bytes (not necessarily UTF-8).
inline const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = {
        "&",
        "&&",
        "a&",
        "\t",
        "\n",
        "\r\n",
        std::string(1, '\0'),
        "\x01\x1b\x7f",
        "\xC2\x85\xC2\x9B",          // C1 controls: NEL, CSI
        "\xff\xfe",                  // bytes that start no character
        "\xC0\xAF",                  // overlong "/"
        "\xE0\x80\xAF",              // overlong "/", three bytes
        "\xED\xA0\x80",              // a surrogate
        "\xF0\x9F",                  // a character cut short
        "\xC0\x80",                  // overlong NUL
        "\xF0\x80\x80\xAF",          // overlong "/", four bytes
        "\xF4\x90\x80\x80",          // beyond U+10FFFF
        "\xE2\x80\xAE",              // RIGHT-TO-LEFT OVERRIDE
        "\xE2\x80\xAA\xE2\x80\xAD",  // LRE, LRO
        "\xE2\x80\xAB\xE2\x81\xA6",  // RLE, LRI
        "\xE2\x81\xA7\xE2\x81\xA8",  // RLI, FSI
        "\xE2\x81\xA9\xE2\x80\xAC",  // PDI, PDF
        "\xE2\x80\xA8\xE2\x80\xA9",  // line and paragraph separators
        "\xE2\x80\x8D\xE2\x80\x8C",  // zero-width joiner and non-joiner
        "\xE2\x80\x8B\xEF\xBB\xBF",  // zero-width space, byte order mark
        "%s%n%x%d%%",
        "{}{0}%1$s",
        "<b>bold</b>&amp;",
        "_mnemonic_",
        "Ctrl+Q",
        "\tCtrl+Alt+Del",
        "\tCtrl+Ctrl+",               // an accelerator the toolkit cannot parse
        "\xC5\xBC\xC3\xB3\xC5\x82w",  // "żółw"
        std::string(32, 'N'),
        std::string(4000, 'L'),
    };
    return pieces;
}

// The 26-byte nick of an INIT that froze a chat window open with its sender: bytes that are
// no UTF-8, two ampersands, a newline and control characters.
inline std::string FrozenChatName() {
    static const unsigned char bytes[] = {0x8f, 0x35, 0x48, 0x65, 0x5b, 0x3d, 0xfc, 0xdd, 0x10,
                                          0x60, 0x75, 0x72, 0x26, 0xf0, 0xe2, 0xcb, 0x8a, 0xe0,
                                          0xf5, 0x91, 0x26, 0x0a, 0xce, 0x4a, 0x22, 0x0c};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A text of one to four pieces chosen by random.
template <typename Random>
std::string Build(Random& random) {
    const std::vector<std::string>& pieces = Pieces();
    std::uniform_int_distribution<size_t> count(1, 4);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
    return text;
}

// Every piece alone and the frozen chat name, then texts built from them, count in all (at
// least those).
inline std::vector<std::string> SampleTexts(size_t count, unsigned seed) {
    std::vector<std::string> texts = Pieces();
    texts.push_back(FrozenChatName());
    std::mt19937 random(seed);
    while (texts.size() < count) texts.push_back(Build(random));
    return texts;
}

}  // namespace hostile
