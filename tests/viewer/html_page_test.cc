// The web page read back by a real HTML parser (libxml2's): its structure,
// the colours its style sheet gives every cell of the attribute table, and
// its text.
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "viewer/viewer_fixture.h"

namespace zantoria {
namespace {

using testing::Back;
using testing::EveryAttributeBulletin;
using testing::Render;

// The VGA text palette, written out here on its own so that the page is
// checked against the DOS colours, not against the renderer's table.
const char* const kVga[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                              "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                              "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

std::vector<std::string>* g_parse_errors = nullptr;

void CollectError(void*, const xmlError* error) {
  if (g_parse_errors != nullptr && error != nullptr) {
    g_parse_errors->push_back(error->message != nullptr ? error->message : "?");
  }
}

// A parsed page; parse errors and warnings are kept.
class ParsedPage {
 public:
  explicit ParsedPage(const std::string& html) {
    g_parse_errors = &errors_;
    xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(CollectError));
    doc_ = htmlReadMemory(html.data(), static_cast<int>(html.size()), "page.html", "UTF-8", HTML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    g_parse_errors = nullptr;
    if (doc_ != nullptr) xpath_ = xmlXPathNewContext(doc_);
  }
  ~ParsedPage() {
    if (xpath_ != nullptr) xmlXPathFreeContext(xpath_);
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  ParsedPage(const ParsedPage&) = delete;
  ParsedPage& operator=(const ParsedPage&) = delete;

  bool ok() const { return doc_ != nullptr && xpath_ != nullptr; }
  const std::vector<std::string>& errors() const { return errors_; }

  std::vector<xmlNodePtr> Nodes(const char* expression) {
    std::vector<xmlNodePtr> nodes;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression, xpath_);
    if (result != nullptr && result->nodesetval != nullptr) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
    }
    if (result != nullptr) xmlXPathFreeObject(result);
    return nodes;
  }

 private:
  htmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr xpath_ = nullptr;
  std::vector<std::string> errors_;
};

std::string TextOf(xmlNodePtr node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string s = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return s;
}

std::string Attr(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  std::string s = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return s;
}

// "a:b;c:d" as {a: b, c: d}.
std::map<std::string, std::string> Declarations(const std::string& style) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < style.size()) {
    size_t end = style.find(';', start);
    if (end == std::string::npos) end = style.size();
    std::string d = style.substr(start, end - start);
    size_t colon = d.find(':');
    if (colon != std::string::npos) out[d.substr(0, colon)] = d.substr(colon + 1);
    start = end + 1;
  }
  return out;
}

TEST(HtmlPageTest, ParsesCleanlyWithOnePreOfColouredRuns) {
  const std::string page = Render(EveryAttributeBulletin(), Back::kHtml, "Every attribute");
  ParsedPage parsed(page);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.errors().empty()) << parsed.errors().front();

  auto titles = parsed.Nodes("/html/head/title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(TextOf(titles[0]), "Every attribute");
  auto styles = parsed.Nodes("/html/head/style");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_NE(TextOf(styles[0]).find("@keyframes zantoria-blink"), std::string::npos);
  EXPECT_TRUE(parsed.Nodes("//script").empty());
  EXPECT_TRUE(parsed.Nodes("//link").empty());

  auto pres = parsed.Nodes("//pre");
  ASSERT_EQ(pres.size(), 1u);
  EXPECT_EQ(pres[0]->parent, parsed.Nodes("/html/body")[0]);
  // Inside the <pre>: text in the <pre>'s own colours, and <i> elements with
  // classes holding only text.
  for (xmlNodePtr child = pres[0]->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) continue;
    ASSERT_EQ(child->type, XML_ELEMENT_NODE);
    EXPECT_STREQ(reinterpret_cast<const char*>(child->name), "i");
    EXPECT_TRUE(Attr(child, "style").empty());
    EXPECT_FALSE(Attr(child, "class").empty());
    ASSERT_NE(child->children, nullptr);
    EXPECT_EQ(child->children->type, XML_TEXT_NODE);
    EXPECT_EQ(child->children->next, nullptr);
  }

  // The text is the bulletin's text, codes left out. (A browser drops the
  // line break that follows <pre>; this parser keeps it.)
  EXPECT_EQ(TextOf(pres[0]), "\n" + Render(EveryAttributeBulletin(), Back::kPlain));
}

// The rules of a style sheet, "selector{declarations}", by selector.
std::map<std::string, std::map<std::string, std::string>> Rules(const std::string& sheet) {
  std::map<std::string, std::map<std::string, std::string>> rules;
  const std::regex rule("([.a-z0-9A-Z]+)\\{([^{}]*)\\}");
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), rule), end; it != end; ++it) {
    rules[(*it)[1].str()] = Declarations((*it)[2].str());
  }
  return rules;
}

// The colours that the page's style sheet gives a run of text: the <pre>'s,
// then those of each class of its element in turn.
std::map<std::string, std::string> ColoursOf(
    xmlNodePtr run, const std::map<std::string, std::map<std::string, std::string>>& rules) {
  std::map<std::string, std::string> d = rules.at("pre");
  if (run->type != XML_ELEMENT_NODE) return d;
  std::istringstream classes(Attr(run, "class"));
  for (std::string c; classes >> c;) {
    auto rule = rules.find("." + c);
    EXPECT_NE(rule, rules.end()) << "no rule for class " << c;
    if (rule == rules.end()) continue;
    for (const auto& [property, value] : rule->second) d[property] = value;
  }
  return d;
}

TEST(HtmlPageTest, EveryAttributeHasItsDosColours) {
  const std::string page = Render(EveryAttributeBulletin(), Back::kHtml, "Every attribute");
  ParsedPage parsed(page);
  ASSERT_TRUE(parsed.ok());
  const auto rules = Rules(TextOf(parsed.Nodes("/html/head/style")[0]));
  ASSERT_EQ(rules.count("pre"), 1u);
  const std::regex cell("([0-9A-F])([0-9A-F]) ");
  int cells = 0;
  bool found = false;
  for (xmlNodePtr run = parsed.Nodes("//pre")[0]->children; run != nullptr; run = run->next) {
    std::smatch m;
    const std::string text = TextOf(run);
    auto d = ColoursOf(run, rules);
    // Malformed codes are shown as they stand, in the colour that came
    // before.
    if (text == "Left as text: @@ @ABC @0G@ @0 @X@ a@b") {
      EXPECT_EQ(d["color"], "#55FF55");
      found = true;
    }
    if (!std::regex_match(text, m, cell)) continue;
    int background = std::stoi(m[1].str(), nullptr, 16);
    int foreground = std::stoi(m[2].str(), nullptr, 16);
    EXPECT_EQ(d["color"], kVga[foreground]) << text;
    // Backgrounds 8 to F blink on background - 8.
    EXPECT_EQ(d["background-color"], kVga[background & 7]) << text;
    EXPECT_EQ(d.count("animation"), background >= 8 ? 1u : 0u) << text;
    if (background >= 8) {
      EXPECT_EQ(d["animation"].substr(0, 15), "zantoria-blink ") << text;
    }
    ++cells;
  }
  EXPECT_EQ(cells, 256);
  EXPECT_TRUE(found);
}

TEST(HtmlPageTest, EmptyAndUnendedBulletinsMakeValidPages) {
  for (const char* bulletin : {"", "@0", "x", "@CLS@"}) {
    ParsedPage parsed(Render(bulletin, Back::kHtml));
    ASSERT_TRUE(parsed.ok()) << bulletin;
    EXPECT_TRUE(parsed.errors().empty()) << bulletin;
    ASSERT_EQ(parsed.Nodes("//pre").size(), 1u) << bulletin;
    EXPECT_EQ(TextOf(parsed.Nodes("//pre")[0]), "\n" + Render(bulletin, Back::kPlain)) << bulletin;
  }
}

}  // namespace
}  // namespace zantoria
