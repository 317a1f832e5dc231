// The framework's list of strings, with positions that stay valid until
// their node is removed.
#pragma once

#include "platform/base/coblist.h"
#include "platform/base/cstring.h"

class CStringList : public CObject {
  public:
    explicit CStringList(int blockSize = 10) { (void)blockSize; }
    ~CStringList() override { RemoveAll(); }
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    int GetCount() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    POSITION AddTail(const char* s);
    CString RemoveTail();
    void RemoveAll();
    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // Return the string at `pos` and move `pos` on (null past the end).
    CString& GetNext(POSITION& pos) const;
    CString& GetPrev(POSITION& pos) const;
    CString& GetAt(POSITION pos) const;
    void RemoveAt(POSITION pos);
    // Null for an index out of range.
    POSITION FindIndex(int index) const;

  private:
    struct Node {
        Node* prev;
        Node* next;
        CString text;
    };
    static Node* node(POSITION pos) { return reinterpret_cast<Node*>(pos); }
    static POSITION position(Node* n) { return reinterpret_cast<POSITION>(n); }
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};
