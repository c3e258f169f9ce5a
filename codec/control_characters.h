#pragma once
// Control characters in texts that come from outside (the service's
// answers, command-line arguments): the C0 controls (NUL, tab, CR, LF,
// ESC, ...), DEL, the C1 controls U+0080 to U+009F (U+009B starts a
// terminal escape sequence just as ESC [ does, U+0085 ends a line), the
// line and paragraph separators U+2028 and U+2029, and the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069 (which make a terminal
// show the text around them in another order). Texts are UTF-8; a byte
// that is no part of a valid sequence counts as no control.
#include <string>
#include <string_view>

namespace codec {

// The text with every control character replaced by one space, so that it
// stays on one line and holds nothing that line-based readers or terminals
// act on.
std::string controlsAsSpaces(std::string_view text);

// Whether the text holds a control character.
bool hasControlCharacter(std::string_view text);

// Which line breaks escapeControls keeps.
enum class LineBreaks { Escape, Keep };

// The text with every control character written as an escape: "\xHH" for
// C0 controls and DEL, "\uHHHH" for the others, so that it can be shown on
// a terminal without acting on it. With LineBreaks::Keep, LF and tab stay
// and CR LF becomes LF (a text stream writes each as the platform's line
// end).
std::string escapeControls(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

// The same, appended to `out`. A text cut in pieces right after an ASCII
// character other than CR gives, piece by piece, what the whole gives: no
// control character spans such a cut.
void appendEscapingControls(std::string& out, std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

// The one filter for every text from outside (the service's answers, the
// files read, file names, the command line) that is shown on a terminal:
// escapeControls, and each byte that is no part of a valid UTF-8 sequence
// written as "\xHH" too, so that a file name in another encoding is shown
// as its bytes rather than as replacement characters.
std::string terminalText(std::string_view text);

}  // namespace codec
