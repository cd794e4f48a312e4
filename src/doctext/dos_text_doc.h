// Turns the project's Markdown documents into DOS text documents, the form
// a sysop expects beside the program (Zantoria.Doc, Zantoria.new): code
// page 437 with CR LF line ends, headings underlined, code blocks indented,
// Markdown marks (backticks, emphasis, link targets in brackets, table
// rules) left out. Characters the code page lacks get a plain stand-in
// ("--" for a dash, quotes for curly quotes) or "?".
#ifndef ZANTORIA_DOCTEXT_DOS_TEXT_DOC_H_
#define ZANTORIA_DOCTEXT_DOS_TEXT_DOC_H_

#include <string>
#include <string_view>

namespace zantoria {

// `markdown` (UTF-8) as DOS text (CP437 bytes, every line ended by CR LF).
std::string MarkdownToDosText(std::string_view markdown);

}  // namespace zantoria

#endif  // ZANTORIA_DOCTEXT_DOS_TEXT_DOC_H_
