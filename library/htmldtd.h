// Element and attribute numbers of the HTML element table: an element's
// number is its row in name order.
#pragma once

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
    HTML_TITLE,
    HTML_UL,
    HTML_XMP,
    HTML_ELEMENTS
};

// Attributes of A (and LINK), in order.
enum { HTML_A_HREF, HTML_A_NAME, HTML_A_TITLE, HTML_A_TYPE, HTML_A_URN, HTML_A_ATTRIBUTES };
