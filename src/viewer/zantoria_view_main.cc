// zantoria-view: shows a colour bulletin on the terminal or writes it as a
// web page.
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "viewer/view_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zantoria::ViewContext context;
  context.stdout_is_terminal = ::isatty(1) == 1;
  const char* no_color = ::getenv("NO_COLOR");
  context.no_color = no_color != nullptr && *no_color != '\0';
  context.version_line = zantoria::VersionLine("zantoria-view");
  context.err = &std::cerr;
  return zantoria::RunZantoriaView(args, context);
}
