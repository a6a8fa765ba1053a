#include "ui/pdf/pdf_html_renderer.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QLibrary>
#include <QLoggingCategory>
#include <memory>
#include <mutex>

#include "base/text/ecma_text.h"
#include "base/text/text_fmt.h"

Q_LOGGING_CATEGORY(lcPdfHtmlParser, "app.pdf")

namespace {

// The HTML parser's library is loaded when a note is first exported, not with the module: it
// would otherwise be mapped and relocated at every start. The headers give the types and
// constants; the calls go through these pointers. Null when the library could not be loaded.
struct HtmlParser {
  decltype(&::xmlInitParser) xmlInitParser = nullptr;
  decltype(&::htmlReadMemory) htmlReadMemory = nullptr;
  decltype(&::xmlDocGetRootElement) xmlDocGetRootElement = nullptr;
  decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
};

const HtmlParser* htmlParser() {
  static HtmlParser functions;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept for the rest of the process (never unloaded), and reachable from here.
    static QLibrary* library = nullptr;
    library = new QLibrary(QStringLiteral("xml2"), 2);
    functions.xmlInitParser = reinterpret_cast<decltype(&::xmlInitParser)>(library->resolve("xmlInitParser"));
    functions.htmlReadMemory = reinterpret_cast<decltype(&::htmlReadMemory)>(library->resolve("htmlReadMemory"));
    functions.xmlDocGetRootElement =
        reinterpret_cast<decltype(&::xmlDocGetRootElement)>(library->resolve("xmlDocGetRootElement"));
    functions.xmlFreeDoc = reinterpret_cast<decltype(&::xmlFreeDoc)>(library->resolve("xmlFreeDoc"));
    loaded = functions.xmlInitParser && functions.htmlReadMemory && functions.xmlDocGetRootElement && functions.xmlFreeDoc;
    if (loaded) {
      functions.xmlInitParser();
    } else {
      qCWarning(lcPdfHtmlParser).noquote() << "the HTML parser's library (libxml2) could not be loaded:"
                                           << library->errorString();
    }
  });
  return loaded ? &functions : nullptr;
}

struct DocFree {
  void operator()(xmlDoc* doc) const { htmlParser()->xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Reads the fragment as an HTML document, decoding character references. Recovers from broken
// markup; never touches the network and loads no external entity or DTD. Null when the text
// cannot be read (or the parser's library is missing).
DocPtr parseHtml(const QString& html) {
  const HtmlParser* parser = htmlParser();
  if (!parser) return nullptr;
  const QByteArray utf8 = html.toUtf8();
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  return DocPtr(parser->htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options));
}

QString nameOf(const xmlNode* node) {
  return QString::fromUtf8(reinterpret_cast<const char*>(node->name)).toLower();
}

QString textOf(const xmlNode* node) {
  return node->content ? QString::fromUtf8(reinterpret_cast<const char*>(node->content)) : QString();
}

bool isText(const xmlNode* node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

void appendSpan(QList<PdfSpan>& spans, const QString& text, const PdfTextStyle& style) {
  if (text.isEmpty()) return;
  if (!spans.isEmpty() && spans.last().style == style) {
    spans.last().text += text;  // one run per style change
  } else {
    spans.append({text, style});
  }
}

// The text of `first` and its following siblings in `style`, emphasis adding up down the tree.
void _inlineRichSpan(const xmlNode* first, const PdfTextStyle& style, QList<PdfSpan>& spans) {
  for (const xmlNode* node = first; node; node = node->next) {
    if (isText(node)) {
      appendSpan(spans, textOf(node), style);
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    const QString name = nameOf(node);
    PdfTextStyle inner = style;
    if (name == QLatin1String("br")) {
      appendSpan(spans, QStringLiteral("\n"), style);
      continue;
    }
    if (name == QLatin1String("b") || name == QLatin1String("strong")) {
      inner.bold = true;
    } else if (name == QLatin1String("i") || name == QLatin1String("em")) {
      inner.italic = true;
    } else if (name == QLatin1String("u") || name == QLatin1String("a")) {
      inner.underline = true;
    }
    _inlineRichSpan(node->children, inner, spans);
  }
}

QList<PdfSpan> inlineContent(const xmlNode* element, const PdfTextStyle& style) {
  QList<PdfSpan> spans;
  _inlineRichSpan(element->children, style, spans);
  return spans;
}

void listRows(const xmlNode* list, bool numbered, QList<PdfBlock>& blocks) {
  int number = 0;
  for (const xmlNode* item = list->children; item; item = item->next) {
    if (item->type != XML_ELEMENT_NODE || nameOf(item) != QLatin1String("li")) continue;
    ++number;
    PdfTextStyle markerStyle;
    markerStyle.bold = !numbered;
    const QString marker = numbered ? QString::number(number) + QStringLiteral(". ") : QStringLiteral("\u2022  ");
    blocks.append(PdfBlock::row({marker, markerStyle}, inlineContent(item, {})));
    blocks.append(PdfBlock::gapOf(pdf_html::kRowGapPt));
  }
  blocks.append(PdfBlock::gapOf(pdf_html::kBlockGapPt));
}

void _nodeToBlockWidgets(const xmlNode* node, QList<PdfBlock>& blocks) {
  if (isText(node)) {
    const QString text = ecma::trimmed(textOf(node));
    if (!text.isEmpty()) blocks.append(PdfBlock::text({{text, {}}}));
    return;
  }
  if (node->type != XML_ELEMENT_NODE) return;
  const QString name = nameOf(node);
  static const QStringList headings{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                    QStringLiteral("h4")};
  if (const qsizetype level = headings.indexOf(name); level >= 0) {
    PdfTextStyle style;
    style.bold = true;
    style.size = 20 - 2 * qreal(level);
    blocks.append(PdfBlock::text(inlineContent(node, style)));
    blocks.append(PdfBlock::gapOf(pdf_html::kBlockGapPt));
  } else if (name == QLatin1String("span")) {
    blocks.append(PdfBlock::text(inlineContent(node, {})));
  } else if (name == QLatin1String("br")) {
    blocks.append(PdfBlock::gapOf(pdf_html::kBlockGapPt));
  } else if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
    listRows(node, name == QLatin1String("ol"), blocks);
  } else if (name == QLatin1String("a")) {
    PdfTextStyle style;
    style.underline = true;
    blocks.append(PdfBlock::text(inlineContent(node, style)));
    blocks.append(PdfBlock::gapOf(pdf_html::kBlockGapPt));
  } else {
    // p, div and every other element; an element's own emphasis does not apply at this level.
    blocks.append(PdfBlock::text(inlineContent(node, {})));
    blocks.append(PdfBlock::gapOf(pdf_html::kBlockGapPt));
  }
}

const xmlNode* childElement(const xmlNode* parent, QLatin1String name) {
  for (const xmlNode* node = parent->children; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && nameOf(node) == name) return node;
  }
  return nullptr;
}

}  // namespace

QList<PdfBlock> recordingDetailHtmlToPdfWidgets(const QString& html) {
  const DocPtr doc = parseHtml(html);
  if (!doc) {
    return {PdfBlock::text({{text_fmt::stripHtmlTags(html), {}}}, true), PdfBlock::gapOf(pdf_html::kParagraphGapPt)};
  }
  const xmlNode* root = htmlParser()->xmlDocGetRootElement(doc.get());
  if (!root) return {};
  if (nameOf(root) == QLatin1String("html")) {
    if (const xmlNode* body = childElement(root, QLatin1String("body"))) root = body;
  }
  QList<PdfBlock> blocks;
  for (const xmlNode* node = root->children; node; node = node->next) _nodeToBlockWidgets(node, blocks);
  return blocks;
}
