#include "library/htmldtd.h"

namespace {

// Entity names in ascending byte order, upper case before lower case.
constexpr const char* entities[HTML_ENTITIES] = {
    "AElig",  "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "Ccedil", "ETH",
    "Eacute", "Ecirc",  "Egrave", "Euml",   "Iacute", "Icirc",  "Igrave", "Iuml",   "Ntilde",
    "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",   "THORN",  "Uacute", "Ucirc",
    "Ugrave", "Uuml",   "Yacute", "aacute", "acirc",  "aelig",  "agrave", "amp",    "aring",
    "atilde", "auml",   "ccedil", "eacute", "ecirc",  "egrave", "eth",    "euml",   "gt",
    "iacute", "icirc",  "igrave", "iuml",   "lt",     "ntilde", "oacute", "ocirc",  "ograve",
    "oslash", "otilde", "ouml",   "szlig",  "thorn",  "uacute", "ucirc",  "ugrave", "uuml",
    "yacute", "yuml",
};

constexpr attr a_attr[HTML_A_ATTRIBUTES] = {{"HREF"}, {"NAME"}, {"TITLE"}, {"TYPE"}, {"URN"}};
constexpr attr img_attr[HTML_IMG_ATTRIBUTES] = {{"ALIGN"}, {"IMG"}, {"ISMAP"}, {"SRC"}};
constexpr attr nextid_attr[HTML_NEXTID_ATTRIBUTES] = {{"N"}};
constexpr attr list_attr[HTML_LIST_ATTRIBUTES] = {{"COMPACT"}};

// Rows in ascending byte order of their names.
constexpr _tag tags[HTML_ELEMENTS] = {
    {"A", a_attr, HTML_A_ATTRIBUTES, SGML_MIXED},
    {"ADDRESS", nullptr, 0, SGML_MIXED},
    {"B", nullptr, 0, SGML_ATTRIB},
    {"BLOCKQUOTE", nullptr, 0, SGML_MIXED},
    {"BR", nullptr, 0, SGML_EMPTY},
    {"COMMENT", nullptr, 0, SGML_MIXED},
    {"DD", nullptr, 0, SGML_EMPTY},
    {"DIR", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"DL", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"DLC", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"DT", nullptr, 0, SGML_EMPTY},
    {"H1", nullptr, 0, SGML_MIXED},
    {"H2", nullptr, 0, SGML_MIXED},
    {"H3", nullptr, 0, SGML_MIXED},
    {"H4", nullptr, 0, SGML_MIXED},
    {"H5", nullptr, 0, SGML_MIXED},
    {"H6", nullptr, 0, SGML_MIXED},
    {"H7", nullptr, 0, SGML_MIXED},
    {"HR", nullptr, 0, SGML_EMPTY},
    {"I", nullptr, 0, SGML_ATTRIB},
    {"IMG", img_attr, HTML_IMG_ATTRIBUTES, SGML_EMPTY},
    {"ISINDEX", nullptr, 0, SGML_EMPTY},
    {"LI", list_attr, HTML_LIST_ATTRIBUTES, SGML_EMPTY},
    {"LINK", a_attr, HTML_A_ATTRIBUTES, SGML_EMPTY},
    {"LISTING", nullptr, 0, SGML_LITTERAL},
    {"MENU", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"NEXTID", nextid_attr, HTML_NEXTID_ATTRIBUTES, SGML_EMPTY},
    {"OL", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"P", nullptr, 0, SGML_EMPTY},
    {"PLAINTEXT", nullptr, 0, SGML_LITTERAL},
    {"PRE", nullptr, 0, SGML_MIXED},
    // A script or a style sheet is not page text: only its own end tag ends it.
    {"SCRIPT", nullptr, 0, SGML_LITTERAL},
    {"STYLE", nullptr, 0, SGML_LITTERAL},
    {"TITLE", nullptr, 0, SGML_CDATA},
    {"UL", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"XMP", nullptr, 0, SGML_LITTERAL},
};

} // namespace

const SGML_dtd HTML_dtd = {tags, HTML_ELEMENTS, entities, HTML_ENTITIES};

const unsigned char HTML_entity_char[HTML_ENTITIES] = {
    198, 193, 194, 192, 197, 195, 196, 199, 208, 201, 202, 200, 203, 205, 206, 204, 207,
    209, 211, 212, 210, 216, 213, 214, 222, 218, 219, 217, 220, 221, 225, 226, 230, 224,
    '&', 229, 227, 228, 231, 233, 234, 232, 240, 235, '>', 237, 238, 236, 239, '<', 241,
    243, 244, 242, 248, 245, 246, 223, 254, 250, 251, 249, 252, 253, 255,
};

void HTStartElement(HTStructured* target, int element, const char* href) {
    int present[HTML_A_ATTRIBUTES] = {};
    const char* value[HTML_A_ATTRIBUTES] = {};
    if (href) {
        present[HTML_A_HREF] = 1;
        value[HTML_A_HREF] = href;
    }
    target->isa->start_element(target, element, present, value);
}
