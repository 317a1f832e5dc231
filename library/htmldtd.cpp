/*
 * Holds the constant tables that tie HTML names to numbers: the elements with their attributes and
 * content kind, the entity names, and the byte for each entity. A number is simply a row index, so
 * the rows must keep the order of the header's enums, and the two entity tables must stay in step.
 * HTML_dtd bundles the tables for code that reads or writes markup. HTStartElement uses the same
 * numbering to send a start event, with an optional link, to a stream.
 */
#include "library/htmldtd.h"

namespace {

// Entity names in ascending byte order, upper case before lower case: those
// of HTML 2.0 (the letters of ISO 8859-1 with amp, gt, lt and quot) and the
// rest of the ISO 8859-1 set that HTML 3.2 names.
constexpr const char* entities[HTML_ENTITIES] = {
    "AElig",  "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "Ccedil", "ETH",
    "Eacute", "Ecirc",  "Egrave", "Euml",   "Iacute", "Icirc",  "Igrave", "Iuml",   "Ntilde",
    "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",   "THORN",  "Uacute", "Ucirc",
    "Ugrave", "Uuml",   "Yacute", "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",
    "aring",  "atilde", "auml",   "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren",
    "deg",    "divide", "eacute", "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14",
    "frac34", "gt",     "iacute", "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",
    "lt",     "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",
    "ograve", "ordf",   "ordm",   "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",
    "quot",   "raquo",  "reg",    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",
    "thorn",  "times",  "uacute", "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",
    "yuml",
};

// The position in this array is the attribute's number, so the order must match HTML_A_HREF to
// HTML_A_URN. LINK shares the array. It is the longest of the four attribute lists.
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
    {"TITLE", nullptr, 0, SGML_RCDATA},
    {"UL", list_attr, HTML_LIST_ATTRIBUTES, SGML_MIXED},
    {"XMP", nullptr, 0, SGML_LITTERAL},
};

} // namespace

// The extern declaration in the header gives this const object external linkage. Without it, a
// const at namespace scope would be private to this translation unit.
const SGML_dtd HTML_dtd = {tags, HTML_ELEMENTS, entities, HTML_ENTITIES, HTML_entity_char};

// Entry n belongs to entity name n: entry 0 is 198 for "AElig", and entry 35 is '&' for "amp". An
// entity added to one table needs its row at the same index in the other, and HTML_ENTITIES raised
// with them.
const unsigned char HTML_entity_char[HTML_ENTITIES] = {
    198, 193, 194, 192, 197, 195, 196, 199, 208, 201, 202, 200, 203, 205, 206, 204, 207,
    209, 211, 212, 210, 216, 213, 214, 222, 218, 219, 217, 220, 221, 225, 226, 180, 230,
    224, '&', 229, 227, 228, 166, 231, 184, 162, 169, 164, 176, 247, 233, 234, 232, 240,
    235, 189, 188, 190, '>', 237, 238, 161, 236, 191, 239, 171, '<', 175, 181, 183, 160,
    172, 241, 243, 244, 242, 170, 186, 248, 245, 246, 182, 177, 163, '"', 187, 174, 167,
    173, 185, 178, 179, 223, 254, 215, 250, 251, 249, 168, 252, 253, 165, 255,
};

// The arrays have five slots, enough for the attribute count of each row in the element table, so
// a stream can read them up to that count.
void HTStartElement(HTStructured* target, int element, const char* href) {
    int present[HTML_A_ATTRIBUTES] = {};
    const char* value[HTML_A_ATTRIBUTES] = {};
    // Slot 0 is HREF only for A and LINK; the same slot is ALIGN for IMG and COMPACT for a list.
    // An empty but non-null href still counts as present.
    if (href) {
        present[HTML_A_HREF] = 1;
        value[HTML_A_HREF] = href;
    }
    target->isa->start_element(target, element, present, value);
}
