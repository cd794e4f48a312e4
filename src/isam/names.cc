/*
 * Turns one given name into the three file names of an ISAM file. FormIsamNames cleans and splits
 * the text, then WithExtension completes each part.
 */
#include "isam/names.h"

namespace zantoria {
namespace {

constexpr size_t kMaxGivenName = 192;
constexpr size_t kMaxFileName = 64;

}  // namespace

std::string WithExtension(std::string_view name, std::string_view ext) {
  std::string out(name);
  size_t dot = out.rfind('.');
  // In "A.B\C" the last dot belongs to a directory, so it stays and "DAT" gives "A.B\C.DAT".
  if (dot != std::string::npos && out.find_first_of("\\/", dot) == std::string::npos) {
    out.resize(dot);
  }
  out += '.';
  out += ext;
  if (out.size() > kMaxFileName) out.resize(kMaxFileName);
  return out;
}

IsamNames FormIsamNames(std::string_view given) {
  if (given.size() > kMaxGivenName) given = given.substr(0, kMaxGivenName);
  std::string name;
  for (char c : given) {
    if (c != ' ') name += c;
  }
  std::string_view all(name);
  size_t semi = all.find(';');
  std::string_view data = semi == std::string_view::npos ? all : all.substr(0, semi);
  // Without a semicolon both parts are the whole name. "CUST;CUSTX" gives CUST.DAT, CUSTX.IX and
  // CUST.DIA; text after a second semicolon is dropped.
  std::string_view rest = semi == std::string_view::npos ? all : all.substr(semi + 1);
  size_t semi2 = rest.find(';');
  std::string_view index = semi2 == std::string_view::npos ? rest : rest.substr(0, semi2);
  return IsamNames{WithExtension(data, "DAT"), WithExtension(index, "IX"), WithExtension(data, "DIA")};
}

}  // namespace zantoria
