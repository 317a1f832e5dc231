// Element and attribute numbers of the HTML element table: an element's
// number is its row in name order.
#pragma once

#include "library/sgml.h"

enum HTMLElement {
    HTML_A,
    HTML_ADDRESS,
    HTML_B,
    HTML_BLOCKQUOTE,
    HTML_BR,
    HTML_COMMENT,
    HTML_DD,
    HTML_DIR,
    HTML_DL,
    HTML_DLC,
    HTML_DT,
    HTML_H1,
    HTML_H2,
    HTML_H3,
    HTML_H4,
    HTML_H5,
    HTML_H6,
    HTML_H7,
    HTML_HR,
    HTML_I,
    HTML_IMG,
    HTML_ISINDEX,
    HTML_LI,
    HTML_LINK,
    HTML_LISTING,
    HTML_MENU,
    HTML_NEXTID,
    HTML_OL,
    HTML_P,
    HTML_PLAINTEXT,
    HTML_PRE,
    HTML_SCRIPT,
    HTML_STYLE,
    HTML_TITLE,
    HTML_UL,
    HTML_XMP,
    HTML_ELEMENTS
};

// Attributes of A (and LINK), in order.
enum { HTML_A_HREF, HTML_A_NAME, HTML_A_TITLE, HTML_A_TYPE, HTML_A_URN, HTML_A_ATTRIBUTES };
// Attributes of IMG, in order.
enum { HTML_IMG_ALIGN, HTML_IMG_IMG, HTML_IMG_ISMAP, HTML_IMG_SRC, HTML_IMG_ATTRIBUTES };
// The one attribute of NEXTID.
enum { HTML_NEXTID_N, HTML_NEXTID_ATTRIBUTES };
// The one attribute of the lists DIR, DL, DLC, MENU, OL and UL, and of LI.
enum { HTML_LIST_COMPACT, HTML_LIST_ATTRIBUTES };

constexpr int HTML_ENTITIES = 100;

// The element table, with the entity names.
extern const SGML_dtd HTML_dtd;

// The Windows-1252 byte each entity stands for, by entity number (its
// ISO 8859-1 character, which Windows-1252 holds at the same place).
extern const unsigned char HTML_entity_char[HTML_ENTITIES];

// Starts `element` on `target` with no attributes but, when given, `href`
// as its HREF (the first attribute of A and LINK).
void HTStartElement(HTStructured* target, int element, const char* href = nullptr);
