// The builder table and its defaults: until the document installs its
// builder, no handle is made and every call on one does nothing.
#include "library/htext.h"

#include "library/hthooks.h"

namespace {

// The null handle given here is one that the builder calls accept, so a stream can go on calling
// without a test for a missing builder.
HText* noHandle(HTParentAnchor*, HTStream*) {
    return nullptr;
}
// In hasDocument's place the 0 means that there is nothing to build into.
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

// HTSetBuilder changes this table in place, so a reference taken earlier from HTGetBuilder also
// sees what is installed later.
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

// Goes through the table for each byte, not straight to noCharacter, so a builder that sets only
// appendCharacter still gets whole runs: "abc" with n = 3 makes three calls.
int eachCharacter(HText* text, const char* p, int n) {
    for (int i = 0; i < n; ++i)
        builder.appendCharacter(text, p[i]);
    return 0;
}

} // namespace

const HTBuilder& HTGetBuilder() {
    return builder;
}

static_assert(HTHookCount<HTBuilder>() == 27, "a new builder call needs its default in builder");

// Since null members are passed over, a call once installed can be replaced here but not removed.
void HTSetBuilder(const HTBuilder& set) {
    HTMergeHooks(builder, set);
}
