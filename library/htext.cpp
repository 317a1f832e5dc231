// The builder table and its defaults: until the document installs its
// builder, no handle is made and every call on one does nothing.
#include "library/htext.h"

namespace {

// The null returned here is the handle the other defaults then receive. None of them looks at it,
// so a stream can run its whole sequence of calls.
HText* noHandle(HTParentAnchor*, HTStream*) {
    return nullptr;
}
// As the default of hasDocument, this zero tells the caller that there is no document to build
// into.
int noCall(HText*) {
    return 0;
}
int noString(HText*, const char*) {
    return 0;
}
int noStyle(HText*, HTStyle*) {
    return 0;
}
int noImage(HText*, const char*, int, int) {
    return 0;
}
int noCharacter(HText*, char) {
    return 0;
}
int noAnchor(HText*, const char*, const char*) {
    return 0;
}
int noNumber(HText*, int) {
    return 0;
}
void noStyles() {}
HTStyle* noStyleNamed(const char*) {
    return nullptr;
}
int noDestroy() {
    return 0;
}
// Declared here, defined once the table exists.
int eachCharacter(HText* text, const char* p, int n);

// HTSetBuilder changes this one table in place. Each slot starts non-null and keep stores no null,
// so callers need no check before a call. A new member needs both a default here and a line in
// HTSetBuilder.
HTBuilder builder = {
    .newText = noHandle,
    .setTitle = noString,
    .setIndex = noCall,
    .beginAppend = noCall,
    .endAppend = noCall,
    .beginBold = noCall,
    .endBold = noCall,
    .beginItalics = noCall,
    .endItalics = noCall,
    .setStyle = noStyle,
    .setInlineImage = noImage,
    .appendCharacter = noCharacter,
    .appendText = noString,
    .appendParagraph = noCall,
    .appendLineBreak = noCall,
    .appendHorizontalRule = noCall,
    .beginAnchor = noAnchor,
    .endAnchor = noCall,
    .beginList = noNumber,
    .endList = noNumber,
    .listIndex = noNumber,
    .hasDocument = noCall,
    .endPage = noNumber,
    .prepareStyles = noStyles,
    .styleNamed = noStyleNamed,
    .destroyStyles = noDestroy,
    .appendCharacters = eachCharacter,
};

// Reads the slot again for each byte, so a builder that sets only appendCharacter receives blocks
// too: "abc" with n 3 makes three calls. Their results are dropped.
int eachCharacter(HText* text, const char* p, int n) {
    for (int i = 0; i < n; ++i)
        builder.appendCharacter(text, p[i]);
    return 0;
}

// Both arguments must have the same function type, so the compiler catches a mix-up of different
// signatures, but not one of beginBold and endBold.
template <typename Call> void keep(Call& slot, Call set) {
    if (set)
        slot = set;
}

} // namespace

// The reference is to the live table, so a caller that keeps it also sees what is installed later.
const HTBuilder& HTGetBuilder() {
    return builder;
}

// Partial tables can be installed one after another; in each slot the last non-null call wins.
void HTSetBuilder(const HTBuilder& set) {
    keep(builder.newText, set.newText);
    keep(builder.setTitle, set.setTitle);
    keep(builder.setIndex, set.setIndex);
    keep(builder.beginAppend, set.beginAppend);
    keep(builder.endAppend, set.endAppend);
    keep(builder.beginBold, set.beginBold);
    keep(builder.endBold, set.endBold);
    keep(builder.beginItalics, set.beginItalics);
    keep(builder.endItalics, set.endItalics);
    keep(builder.setStyle, set.setStyle);
    keep(builder.setInlineImage, set.setInlineImage);
    keep(builder.appendCharacter, set.appendCharacter);
    keep(builder.appendText, set.appendText);
    keep(builder.appendParagraph, set.appendParagraph);
    keep(builder.appendLineBreak, set.appendLineBreak);
    keep(builder.appendHorizontalRule, set.appendHorizontalRule);
    keep(builder.beginAnchor, set.beginAnchor);
    keep(builder.endAnchor, set.endAnchor);
    keep(builder.beginList, set.beginList);
    keep(builder.endList, set.endList);
    keep(builder.listIndex, set.listIndex);
    keep(builder.hasDocument, set.hasDocument);
    keep(builder.endPage, set.endPage);
    keep(builder.prepareStyles, set.prepareStyles);
    keep(builder.styleNamed, set.styleNamed);
    keep(builder.destroyStyles, set.destroyStyles);
    keep(builder.appendCharacters, set.appendCharacters);
}
