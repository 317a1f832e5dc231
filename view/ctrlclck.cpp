// The Load File as Type dialog. The class list is filled once, from every
// presentation whose output is "www/present", with "text" selected; the
// subclass list is filled again only when the selected class changes.
#include "view/ctrlclck.h"

#include <cstring>
#include <string>

#include "library/htatom.h"
#include "library/htformat.h"
#include "library/htlist.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "resources/resource.h"

namespace {

// The longest type name read.
constexpr std::size_t kMaxTypeName = 127;

// Each input type with a conversion to "www/present", split at its first
// '/' into class and subclass; a name without '/' is skipped.
template <typename Visit> void forEachPresentable(Visit visit) {
    // Atoms are unique for each name, so the loop can compare pointers instead of strings.
    HTAtom* present = HTAtom_for("www/present");
    int count = HTList_count(HTPresentations);
    for (int i = 0; i < count; ++i) {
        auto* row = static_cast<HTPresentation*>(HTList_objectAt(HTPresentations, i));
        if (!row || row->rep_out != present || !row->rep)
            continue;
        std::string name(HTAtom_name(row->rep));
        // The cut comes before the split, so a name whose first '/' lies beyond the limit is
        // skipped.
        if (name.size() > kMaxTypeName)
            name.resize(kMaxTypeName);
        std::size_t slash = name.find('/');
        if (slash == std::string::npos)
            continue;
        // "text/html" is passed on as "text" and "html"; any further '/' stays in the subclass.
        visit(name.substr(0, slash), name.substr(slash + 1));
    }
}

// Returns an empty string when no line is selected.
CString selectedText(const CListBox& list) {
    CString text;
    int line = list.GetCurSel();
    if (line != LB_ERR)
        list.GetText(line, text);
    return text;
}

} // namespace

CCtrlClck::CCtrlClck(CWnd* pParent) : CDialog(IDD_CTRLCLCK, pParent) {
    AddNotify(IDC_MIMECLASS, LBN_SELCHANGE, [this] { OnSelchangeMimeclass(); });
}

CCtrlClck::~CCtrlClck() = default;

void CCtrlClck::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The controls are attached in both directions of the exchange, because the lists must be
    // usable before they are filled; the selections are read only when saving.
    DDX_Control(pDX, static_cast<int>(IDC_MIMECLASS), m_ListBox_MimeClass);
    DDX_Control(pDX, static_cast<int>(IDC_MIMESUBCLASS), m_ListBox_MimeSubclass);
    DDX_Control(pDX, static_cast<int>(IDC_FILENAME), m_FileName);
    if (pDX->m_bSaveAndValidate) {
        m_MimeClass = selectedText(m_ListBox_MimeClass);
        m_MimeSubclass = selectedText(m_ListBox_MimeSubclass);
    }
}

int CCtrlClck::OnCreate(CREATESTRUCT* lpCreateStruct) {
    return CDialog::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

// The base class goes first: its initial data exchange attaches the list boxes that `fillLists`
// uses.
BOOL CCtrlClck::OnInitDialog() {
    BOOL result = CDialog::OnInitDialog();
    fillLists();
    return result;
}

void CCtrlClck::OnPaint() {
    CDialog::OnPaint();
    fillLists();
}

// May be called repeatedly: each list has its own guard, so a later paint neither adds lines twice
// nor loses the selection.
void CCtrlClck::fillLists() {
    if (m_ListBox_MimeClass.GetCount() == 0) {
        forEachPresentable([this](const std::string& mimeClass, const std::string&) {
            // Several types share a class, so "text/plain" and "text/html" must give a single
            // "text" line. The search from -1 covers the whole list.
            int iRet = m_ListBox_MimeClass.FindStringExact(-1, mimeClass.c_str());
            char line[256];
            wsprintf(line, "iRet= %d \r\n", iRet);
            OutputDebugString(line);
            if (iRet == LB_ERR)
                m_ListBox_MimeClass.AddString(mimeClass.c_str());
        });
        // Without a "text" class the search gives LB_ERR, which is -1, and SetCurSel then leaves
        // nothing selected.
        m_ListBox_MimeClass.SetCurSel(m_ListBox_MimeClass.FindStringExact(-1, "text"));
    }
    // Comes after the class selection, which decides the subclasses to list.
    if (!subclassesFilled_)
        fillSubclasses();
}

void CCtrlClck::OnSelchangeMimeclass() {
    // Choosing the same class again keeps the subclass already selected.
    if (!subclassesFilled_ || selectedText(m_ListBox_MimeClass) != filledFor_)
        fillSubclasses();
}

void CCtrlClck::fillSubclasses() {
    CString mimeClass = selectedText(m_ListBox_MimeClass);
    // Emptied first, or the previous class's subclasses would remain among the new ones.
    m_ListBox_MimeSubclass.ResetContent();
    forEachPresentable([this, &mimeClass](const std::string& c, const std::string& subclass) {
        if (c == mimeClass.c_str())
            m_ListBox_MimeSubclass.AddString(subclass.c_str());
    });
    // Recorded even when no subclass matched, so that an empty result is not filled again at every
    // paint.
    filledFor_ = mimeClass;
    subclassesFilled_ = true;
}

// The base class runs the saving exchange, which stores the two selections, before the dialog
// closes.
void CCtrlClck::OnOK() {
    CDialog::OnOK();
}

// No saving exchange takes place here, so the chosen class and subclass keep their earlier values.
void CCtrlClck::OnCancel() {
    CDialog::OnCancel();
}
