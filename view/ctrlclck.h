// The Load File as Type dialog: the content types that can be presented
// ("www/present" conversions), as a class list and a subclass list; after OK
// the chosen class and subclass.
#pragma once

#include "platform/framework/dialog.h"

class CCtrlClck : public CDialog {
  public:
    explicit CCtrlClck(CWnd* pParent = nullptr);
    ~CCtrlClck() override;

    CListBox m_ListBox_MimeClass;
    CListBox m_ListBox_MimeSubclass;
    // Meant for the file name; nothing sets it.
    CStatic m_FileName;
    // After OK, the selected class and subclass (empty when none was).
    CString m_MimeClass;
    CString m_MimeSubclass;

    int OnCreate(CREATESTRUCT* lpCreateStruct) override;
    // Fills the lists before the dialog is first seen.
    BOOL OnInitDialog() override;
    // Fills the lists if they are still empty; a repaint keeps the choice.
    void OnPaint() override;
    // Refills the subclass list for the class now selected.
    void OnSelchangeMimeclass();
    void OnOK() override;
    void OnCancel() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    void fillLists();
    void fillSubclasses();
    // The class the subclass list was last filled for.
    CString filledFor_;
    bool subclassesFilled_ = false;
};
