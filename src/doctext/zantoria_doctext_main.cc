// zantoria-doctext OUT IN.md...: writes the Markdown documents IN, one after
// the other, to OUT as one DOS text document. The build makes Zantoria.Doc
// and Zantoria.new with it; it is not installed.
#include <fstream>
#include <iostream>
#include <sstream>

#include "doctext/dos_text_doc.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: zantoria-doctext OUT IN.md...\n";
    return 1;
  }
  std::string text;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "zantoria-doctext: cannot read " << argv[i] << "\n";
      return 1;
    }
    std::stringstream markdown;
    markdown << in.rdbuf();
    if (i > 2) text += "\r\n\r\n";
    text += zantoria::MarkdownToDosText(markdown.str());
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "zantoria-doctext: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
