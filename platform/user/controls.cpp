/*
 * Builds the child controls of windows and dialogs out of Qt widgets and makes them act like
 * classic Windows controls. A Create method sets up a widget and passes it to CreateControl, which
 * makes the window and embeds the widget in it; signals are connected only afterwards, because the
 * handlers need the finished window handle. User actions come back as Qt signals that notifyParent
 * turns into WM_COMMAND, while the other methods fetch the embedded widget, cast it and work on it
 * directly. Text crosses between Windows-1252 bytes and Qt strings on the way in and out.
 * CreateTemplateControls makes a whole dialog's controls, and AttachTemplateControl later swaps
 * one of the made objects for the caller's own. The dialog colours are shared state, read when a
 * widget is coloured.
 */
#include "platform/user/controls.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/clipboard.h"
#include "platform/testing/controls.h"
#include "platform/user/hwnd.h"
#include "platform/user/wndimpl.h"

namespace {

// Read by ApplyDialogColors at the moment of the call, so a new value does not reach widgets
// coloured earlier.
COLORREF dialogBk = RGB(192, 192, 192);
COLORREF dialogText = RGB(0, 0, 0);

constexpr int kDefaultPointSize = 8;
constexpr const char* kDefaultFace = "MS Sans Serif";
// Name of the dynamic Qt property on the combo box that holds the extended interface flag.
// SetExtendedUI writes it and ComboKeys reads it at each key press, so a change works at once.
constexpr const char* kExtendedUI = "veltraExtendedUI";

// Rounded a * b / c, as the old platform's MulDiv.
int mulDiv(int a, int b, int c) {
    // The product is formed in 64 bits so that it cannot overflow an int. Half the divisor is
    // added away from zero, so -6 / 4 gives -2 just as 6 / 4 gives 2; this holds for a positive c,
    // and callers here pass 4, 8 or 72.
    long long p = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

QFont templateFont(int pointSize, const char* faceName) {
    LOGFONT lf{};
    // Points become pixels at 96 per inch: 8 points give (768 + 36) / 72 = 11. The minus sign asks
    // for a character height rather than a cell height. A size of 0 or less falls back to the
    // default.
    lf.lfHeight = -mulDiv(pointSize > 0 ? pointSize : kDefaultPointSize, 96, 72);
    lf.lfWeight = FW_NORMAL;
    const char* face = faceName && *faceName ? faceName : kDefaultFace;
    // The structure starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so a longer name
    // is cut but still ends in a null.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirect(&lf);
    // The QFont is taken while the handle still exists; the handle is needed only for this step
    // and is deleted straight after.
    QFont font = platform::RealizeFont(handle);
    DeleteObject(handle);
    return font;
}

QFont defaultFont() {
    return templateFont(kDefaultPointSize, kDefaultFace);
}

// A dialog unit's size in pixels is a quarter of the font's average
// character width by an eighth of its height.
struct BaseUnits {
    int x;
    int y;
};

BaseUnits baseUnits(int pointSize, const char* faceName) {
    platform::EnsureGuiApplication();
    QFontMetrics fm(templateFont(pointSize, faceName));
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters divided by 26 give twice the average width, and (n + 1) / 2 halves that with
    // rounding. An alphabet 312 pixels wide gives 312 / 26 = 12, then 13 / 2 = 6.
    return {(fm.horizontalAdvance(alphabet) / 26 + 1) / 2, fm.height()};
}

CRect scale(const CRect& units, BaseUnits base) {
    // Edges are scaled, not widths, so rectangles that touch in dialog units still touch in
    // pixels. With base.x = 6, left 7 and right 57 become 11 and 86.
    return CRect(mulDiv(units.left, base.x, 4), mulDiv(units.top, base.y, 8),
                 mulDiv(units.right, base.x, 4), mulDiv(units.bottom, base.y, 8));
}

// Byte positions of the Windows-1252 text against positions in the Qt
// string: a character outside the basic plane is two units but one byte.
int byteOf(const QString& text, int index) {
    // Counts characters up to the index, taking a surrogate pair as one. For "a", a pair and "b",
    // index 3 (before "b") gives 2, and so does index 2 inside the pair.
    int bytes = 0;
    for (int i = 0; i < index && i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++bytes;
    }
    return bytes;
}

int indexOf(const QString& text, int byte) {
    // The reverse of byteOf: byte 2 of "a", a pair and "b" gives index 3, so the result never
    // splits a pair. A byte position past the end gives the length of the string.
    int i = 0;
    for (int bytes = 0; bytes < byte && i < text.size(); ++bytes) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
    }
    return i;
}

// Tells the control's parent: WM_COMMAND with the id, the code and the
// control's handle. Looked up by handle, so the notification reaches
// whichever object stands for the control now.
void notifyParent(HWND control, UINT code) {
    CWnd* self = CWnd::FromHandle(control);
    CWnd* parent = self ? self->GetParent() : nullptr;
    // A control that is gone, or whose parent has no window, notifies nobody.
    if (!parent || !parent->GetSafeHwnd())
        return;
    // The id goes in the low word and the code in the high word: id 5 with EN_CHANGE is
    // 0x03000005. The parent's handler runs before this returns, inside the Qt signal that led
    // here.
    parent->SendMessage(
        WM_COMMAND, MAKEWPARAM(static_cast<WORD>(self->GetDlgCtrlID()), static_cast<WORD>(code)),
        reinterpret_cast<LPARAM>(control));
}

// Sends the key to the control itself rather than to its parent, so that the control's own
// OnKeyDown decides; CControlWnd's version passes Enter and Escape on. The repeat count is 1 and
// the flags are 0.
void sendKey(HWND control, UINT vk) {
    if (CWnd* self = CWnd::FromHandle(control))
        self->SendMessage(WM_KEYDOWN, vk, MAKELPARAM(1, 0));
}

// A multi-line field's text: CR LF and a lone CR are line ends as LF is.
QString plainLines(const std::string& text) {
    QString t = platform::AnsiToQString(text.c_str());
    // The pairs must go first: replacing the lone CR before them would turn one CR LF into two
    // line ends.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// The text setter that CreateControl gives to the window. A widget of a kind not tested for here,
// such as a list, ignores the text; a combo box changes its field, not its list.
void setWidgetText(QWidget* w, const std::string& text) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(plainLines(text));
        return;
    }
    QString t = platform::AnsiToQString(text.c_str());
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(t);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(t);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(t);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setEditText(t);
}

std::string widgetText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return platform::QStringToAnsi(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return platform::QStringToAnsi(edit->text());
    if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
        // Lines end in CR LF, as the old platform's multi-line fields give them.
        // The raw text, since the plain one turns a no-break space into a blank.
        QString lines = text->document()->toRawText();
        // The raw text marks paragraphs and soft line breaks with Unicode separators. Both become
        // LF first, and then one replacement makes each LF a CR LF.
        lines.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
        lines.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
        lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return platform::QStringToAnsi(lines);
    }
    if (auto* button = qobject_cast<QPushButton*>(w))
        return platform::QStringToAnsi(button->text());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return platform::QStringToAnsi(combo->currentText());
    return std::string();
}

// The keys of a combo box: Enter and Escape go to the dialog while the list
// is closed; in the extended interface the down arrow opens the list and F4
// does nothing.
class ComboKeys : public QObject {
  public:
    // The combo box is the Qt parent, so the filter is destroyed along with it and combo_ does not
    // outlive its target.
    ComboKeys(QComboBox* combo, HWND control) : QObject(combo), combo_(combo), control_(control) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, e);
        auto* k = static_cast<QKeyEvent*>(e);
        bool open = combo_->view() && combo_->view()->isVisible();
        // While the list is open nothing is filtered, so Enter and Escape choose from or close the
        // list instead of reaching the dialog.
        if (open)
            return false;
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            sendKey(control_, VK_RETURN);
            return true;
        case Qt::Key_Escape:
            sendKey(control_, VK_ESCAPE);
            return true;
        case Qt::Key_F4:
            // Returning true swallows the key, which is how F4 does nothing in the extended
            // interface; otherwise Qt handles it as usual.
            return combo_->property(kExtendedUI).toBool();
        case Qt::Key_Down:
            if (combo_->property(kExtendedUI).toBool() && !(k->modifiers() & Qt::AltModifier)) {
                combo_->showPopup();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

  private:
    QComboBox* combo_;
    HWND control_;
};

// Controls made by a template delete themselves once their window is gone.
struct TemplateMade {
    // Marks objects that the template code made on the heap. AttachTemplateControl finds the mark
    // with dynamic_cast and so refuses to delete an object that belongs to someone else.
    virtual ~TemplateMade() = default;
};

template <class Control> class TemplateControl final : public Control, public TemplateMade {
  protected:
    // The object deletes itself here, so it must come from new and nobody may use its pointer
    // after the window is destroyed.
    void PostNcDestroy() override { delete this; }
};

// Null when the embedded widget is not a one-line field, a multi-line one included; callers then
// leave the field alone, and GetSel reports 0, 0.
QLineEdit* lineEditOf(const CControlWnd* c) {
    return qobject_cast<QLineEdit*>(platform::EmbeddedWidget(c));
}

QListWidget* listOf(const CControlWnd* c) {
    return qobject_cast<QListWidget*>(platform::EmbeddedWidget(c));
}

QComboBox* comboOf(const CControlWnd* c) {
    return qobject_cast<QComboBox*>(platform::EmbeddedWidget(c));
}

QImage iconImage(const BitmapResource& icon) {
    QImage image(icon.width, icon.height, QImage::Format_RGB32);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            // Pixels are stored row by row: in an icon 32 wide, x = 3 and y = 2 is entry 67.
            // Entries past the end of the data are drawn black, and the top byte makes the pixel
            // opaque.
            std::size_t i = static_cast<std::size_t>(y) * icon.width + x;
            image.setPixel(x, y, 0xFF000000u | (i < icon.pixels.size() ? icon.pixels[i] : 0));
        }
    return image;
}

} // namespace

namespace platform {

QWidget* ControlWidget(const CWnd* control) {
    return EmbeddedWidget(control);
}

} // namespace platform

void CControlWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CWnd* parent = GetParent();
    // Keys other than these two end here and are not passed to the parent.
    if ((nChar == VK_RETURN || nChar == VK_ESCAPE) && parent)
        parent->SendMessage(WM_KEYDOWN, nChar,
                            MAKELPARAM(static_cast<WORD>(nRepCnt), static_cast<WORD>(nFlags)));
}

BOOL CControlWnd::CreateControl(QWidget* widget, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd,
                                UINT nID) {
    // Holds the widget until the window exists, so the early returns below delete it. The caller
    // must not touch the widget after a FALSE result.
    std::unique_ptr<QWidget> owned(widget);
    if (!widget || !pParentWnd || !pParentWnd->GetSafeHwnd())
        return FALSE;
    // Shown once the widget is in place; the widget scrolls itself, so the
    // window gets no scroll bars of its own.
    if (!CWnd::Create(nullptr, nullptr,
                      (dwStyle | WS_CHILD) & ~(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL), rect,
                      pParentWnd, nID))
        return FALSE;
    // The enabled state is kept in the widget, where EnableWindow and IsWindowEnabled also look,
    // and not in the window's style.
    widget->setEnabled(!(dwStyle & WS_DISABLED));
    QPointer<QWidget> w = owned.release();
    // The two functions let the window set and read its text through the widget. They hold a
    // QPointer, which turns null when Qt destroys the widget, so a late call does nothing or gives
    // an empty string.
    platform::EmbedWidget(
        this, w,
        [w](const std::string& text) {
            if (w)
                setWidgetText(w, text);
        },
        [w] { return w ? widgetText(w) : std::string(); });
    if (dwStyle & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CControlWnd::EnableWindow(BOOL bEnable) {
    QWidget* w = platform::EmbeddedWidget(this);
    if (!w)
        return FALSE;
    // Read before the change, since the result tells the state the control was in until now.
    BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CControlWnd::IsWindowEnabled() const {
    QWidget* w = platform::EmbeddedWidget(this);
    return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd,
                     UINT nID) {
    platform::EnsureGuiApplication();
    auto* label = new QLabel;
    label->setFont(defaultFont());
    label->setTextFormat(Qt::PlainText);
    // The low four bits of the style are one value, the kind of static, and must be compared as a
    // whole, not tested bit by bit. An icon gets no text; its picture is set later by
    // CreateTemplateControls.
    if ((dwStyle & 0x0F) != SS_ICON) {
        label->setWordWrap((dwStyle & 0x0F) != SS_LEFTNOWORDWRAP);
        label->setText(platform::AnsiToQString(lpszText));
    }
    Qt::Alignment h = (dwStyle & 0x0F) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(h | Qt::AlignTop);
    // Without this Qt would not paint the label's own background, and the dialog colour set on the
    // next line would not show.
    label->setAutoFillBackground(true);
    platform::ApplyDialogColors(label);
    return CreateControl(label, dwStyle, rect, pParentWnd, nID);
}

// The multi-line field: it keeps Enter for its new lines.
BOOL CEdit::createMultiLine(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID) {
    auto* edit = new QPlainTextEdit;
    edit->setFont(defaultFont());
    edit->setReadOnly(dwStyle & ES_READONLY);
    // Tab moves on to the next control instead of putting a tab character in the text.
    edit->setTabChangesFocus(true);
    if (dwStyle & ES_AUTOHSCROLL)
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy((dwStyle & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy((dwStyle & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    if (!CreateControl(edit, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    HWND h = m_hWnd;
    // textChanged fires for text set by the program as well as for typing, so code that must not
    // raise EN_CHANGE has to block the widget's signals, as CreateTemplateControls does. The
    // lambda keeps the handle, not this object, because AttachTemplateControl may replace the
    // object.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [h] { notifyParent(h, EN_CHANGE); });
    return TRUE;
}

BOOL CEdit::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID) {
    platform::EnsureGuiApplication();
    if (dwStyle & ES_MULTILINE)
        return createMultiLine(dwStyle, rect, pParentWnd, nID);
    auto* edit = new QLineEdit;
    edit->setFont(defaultFont());
    edit->setReadOnly(dwStyle & ES_READONLY);
    if (dwStyle & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    if (!CreateControl(edit, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    HWND h = m_hWnd;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [h] { notifyParent(h, EN_CHANGE); });
    return TRUE;
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    QLineEdit* e = lineEditOf(this);
    if (!e)
        return;
    QString text = e->text();
    if (e->hasSelectedText()) {
        // Qt counts in UTF-16 units, so both ends are converted to byte positions.
        nStartChar = byteOf(text, e->selectionStart());
        nEndChar = byteOf(text, e->selectionEnd());
    } else {
        nStartChar = nEndChar = byteOf(text, e->cursorPosition());
    }
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    (void)bNoScroll;
    QLineEdit* e = lineEditOf(this);
    if (!e)
        return;
    if (nStartChar == -1) {
        // The caret is saved and put back, so that removing the selection leaves it where it was.
        int caret = e->cursorPosition();
        e->deselect();
        e->setCursorPosition(caret);
        return;
    }
    QString text = e->text();
    int length = byteOf(text, static_cast<int>(text.size()));
    // An end of -1 (or past the text) is the end of the text; the caret goes
    // to the end given.
    int start = std::clamp(nStartChar, 0, length);
    // In a text of 5 bytes, 0 and -1 select all of it, and 1 and 99 select bytes 1 to 5. The start
    // is limited to the same range.
    int end = nEndChar < 0 ? length : std::min(nEndChar, length);
    int a = indexOf(text, start);
    int b = indexOf(text, end);
    if (a == b) {
        e->deselect();
        e->setCursorPosition(a);
    } else {
        // The length may be negative: 3 and 1 select from 3 back to 1 and leave the caret at 1.
        e->setSelection(a, b - a);
    }
}

void CEdit::ReplaceSel(LPCSTR lpszNewText) {
    if (QLineEdit* e = lineEditOf(this))
        e->insert(platform::AnsiToQString(lpszNewText));
}

void CEdit::Copy() {
    QLineEdit* e = lineEditOf(this);
    if (e && e->hasSelectedText())
        QGuiApplication::clipboard()->setText(e->selectedText());
}

void CEdit::SetReadOnly(BOOL bReadOnly) {
    if (QLineEdit* e = lineEditOf(this))
        e->setReadOnly(bReadOnly);
}

void CEdit::LimitText(int nChars) {
    if (QLineEdit* e = lineEditOf(this))
        e->setMaxLength(nChars > 0 ? nChars : 32767);
}

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd,
                     UINT nID) {
    platform::EnsureGuiApplication();
    auto* button = new QPushButton(platform::AnsiToQString(lpszCaption));
    button->setFont(defaultFont());
    // Enter is the dialog's: it presses the default button.
    button->setAutoDefault(false);
    platform::ApplyDialogColors(button);
    if (!CreateControl(button, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    HWND h = m_hWnd;
    QObject::connect(button, &QPushButton::clicked, button, [h] { notifyParent(h, BN_CLICKED); });
    return TRUE;
}

void CButton::Click() {
    // Goes through the same clicked signal as the mouse, so the parent is told in the same way; a
    // disabled button does nothing.
    if (auto* b = qobject_cast<QPushButton*>(platform::EmbeddedWidget(this)))
        b->click();
}

BOOL CListBox::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID) {
    platform::EnsureGuiApplication();
    auto* list = new QListWidget;
    list->setFont(defaultFont());
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (dwStyle & LBS_SORT)
        list->setSortingEnabled(true);
    if (!CreateControl(list, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    HWND h = m_hWnd;
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     [h] { notifyParent(h, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                     [h] { notifyParent(h, LBN_DBLCLK); });
    return TRUE;
}

int CListBox::GetCount() const {
    QListWidget* l = listOf(this);
    return l ? l->count() : 0;
}

int CListBox::AddString(LPCSTR lpszItem) {
    QListWidget* l = listOf(this);
    if (!l || !lpszItem)
        return LB_ERR;
    // The parent hears only of what the user does: changes made by the program are kept silent
    // here, as in ResetContent and SetCurSel.
    QSignalBlocker block(l);
    auto* item = new QListWidgetItem(platform::AnsiToQString(lpszItem));
    l->addItem(item);
    // Asked for after the insertion, because a sorted list may have placed the line anywhere. The
    // list now owns the item.
    return l->row(item);
}

int CListBox::FindStringExact(int nStartAfter, LPCSTR lpszFind) const {
    QListWidget* l = listOf(this);
    if (!l || !lpszFind)
        return LB_ERR;
    QString wanted = platform::AnsiToQString(lpszFind);
    int n = l->count();
    // With 4 lines and nStartAfter 2 the rows tried are 3, 0, 1, 2, so the starting line itself
    // comes last. An index out of range starts at the top, and an empty list never reaches the
    // remainder by n.
    int first = nStartAfter >= 0 && nStartAfter < n ? nStartAfter + 1 : 0;
    for (int k = 0; k < n; ++k) {
        int row = (first + k) % n;
        if (l->item(row)->text().compare(wanted, Qt::CaseInsensitive) == 0)
            return row;
    }
    return LB_ERR;
}

void CListBox::ResetContent() {
    if (QListWidget* l = listOf(this)) {
        QSignalBlocker block(l);
        l->clear();
    }
}

int CListBox::GetCurSel() const {
    QListWidget* l = listOf(this);
    if (!l)
        return LB_ERR;
    // The selection is asked for, not the current row, since Qt can have a current row that is not
    // selected.
    QList<QListWidgetItem*> selected = l->selectedItems();
    return selected.isEmpty() ? LB_ERR : l->row(selected.first());
}

int CListBox::SetCurSel(int nSelect) {
    QListWidget* l = listOf(this);
    if (!l || nSelect < -1 || nSelect >= l->count())
        return LB_ERR;
    QSignalBlocker block(l);
    // Clearing the selection succeeds and still returns LB_ERR, so that result alone does not mean
    // failure.
    if (nSelect == -1) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return LB_ERR;
    }
    l->setCurrentRow(nSelect, QItemSelectionModel::ClearAndSelect);
    l->scrollToItem(l->item(nSelect));
    return nSelect;
}

int CListBox::GetText(int nIndex, CString& rString) const {
    QListWidget* l = listOf(this);
    if (!l || nIndex < 0 || nIndex >= l->count())
        return LB_ERR;
    std::string text = platform::QStringToAnsi(l->item(nIndex)->text());
    rString = text.c_str();
    // The length in bytes of the converted text, which can be less than the number of units in the
    // Qt string.
    return static_cast<int>(text.size());
}

BOOL CComboBox::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID) {
    platform::EnsureGuiApplication();
    auto* combo = new QComboBox;
    combo->setFont(defaultFont());
    combo->setEditable(true);
    // Text typed into the field is not added to the list on Enter, and without a completer Qt does
    // not finish the user's words.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // The rectangle's height includes the dropped list; the window is the
    // field's height.
    CRect field = rect;
    // Measured after the font and the editable state are set, because both affect the size hint.
    field.bottom = field.top + combo->sizeHint().height();
    if (!CreateControl(combo, dwStyle, field, pParentWnd, nID))
        return FALSE;
    HWND h = m_hWnd;
    auto* keys = new ComboKeys(combo, h);
    combo->installEventFilter(keys);
    if (combo->lineEdit()) {
        // Keys typed in the field arrive at the inner line edit before the combo box sees them, so
        // the filter has to sit on both.
        combo->lineEdit()->installEventFilter(keys);
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                         [h] { notifyParent(h, CBN_EDITCHANGE); });
    }
    // activated and textEdited come from the user only, so SetCurSel and text set by the program
    // raise no notification. activated also fires when the same line is chosen again.
    QObject::connect(combo, &QComboBox::activated, combo, [h] { notifyParent(h, CBN_SELCHANGE); });
    return TRUE;
}

int CComboBox::GetCount() const {
    QComboBox* c = comboOf(this);
    return c ? c->count() : 0;
}

int CComboBox::AddString(LPCSTR lpszString) {
    return InsertString(-1, lpszString);
}

int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    QComboBox* c = comboOf(this);
    if (!c || !lpszString)
        return CB_ERR;
    if (nIndex == -1)
        nIndex = c->count();
    // An index equal to the count is allowed and appends.
    if (nIndex < 0 || nIndex > c->count())
        return CB_ERR;
    QSignalBlocker block(c);
    // The list changes, the field does not: Qt selects the first line of an
    // empty list.
    QString text = c->currentText();
    bool none = c->currentIndex() == -1;
    c->insertItem(nIndex, platform::AnsiToQString(lpszString));
    if (none && c->currentIndex() != -1) {
        c->setCurrentIndex(-1);
        c->setEditText(text);
    }
    return nIndex;
}

int CComboBox::GetLBText(int nIndex, CString& rString) const {
    QComboBox* c = comboOf(this);
    if (!c || nIndex < 0 || nIndex >= c->count())
        return CB_ERR;
    std::string text = platform::QStringToAnsi(c->itemText(nIndex));
    rString = text.c_str();
    return static_cast<int>(text.size());
}

BOOL CComboBox::GetExtendedUI() const {
    QComboBox* c = comboOf(this);
    // A property that was never set reads as false, so the extended interface is off at first.
    return c && c->property(kExtendedUI).toBool();
}

int CComboBox::SetExtendedUI(BOOL bExtended) {
    QComboBox* c = comboOf(this);
    if (!c)
        return CB_ERR;
    c->setProperty(kExtendedUI, bExtended != FALSE);
    return 0;
}

int CComboBox::GetCurSel() const {
    QComboBox* c = comboOf(this);
    return c ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    QComboBox* c = comboOf(this);
    if (!c || nSelect < -1 || nSelect >= c->count())
        return CB_ERR;
    QSignalBlocker block(c);
    c->setCurrentIndex(nSelect);
    // When no line was selected already, setCurrentIndex(-1) changes nothing and typed text would
    // stay, so the field is emptied explicitly.
    if (nSelect == -1)
        c->setEditText(QString());
    return nSelect;
}

namespace platform {

CRect DialogUnitsToPixels(const CRect& units, int pointSize, const char* faceName) {
    return scale(units, baseUnits(pointSize, faceName));
}

BOOL CreateTemplateControls(CWnd* parent, const DialogTemplate& dialog) {
    if (!parent || !parent->GetSafeHwnd())
        return FALSE;
    BaseUnits base = baseUnits(dialog.pointSize, dialog.faceName);
    QFont font = templateFont(dialog.pointSize, dialog.faceName);
    // Items are made in template order. When one fails, the controls made before it stay as
    // children of the parent.
    for (const DialogItem& item : dialog.items) {
        CRect r = scale(CRect(item.x, item.y, item.x + item.cx, item.y + item.cy), base);
        UINT id = item.id < 0 ? 0xFFFF : static_cast<UINT>(item.id);
        CControlWnd* made = nullptr;
        BOOL ok = FALSE;
        switch (item.kind) {
        case ControlKind::Static: {
            auto* c = new TemplateControl<CStatic>;
            made = c;
            ok = c->Create(item.text, item.style, r, parent, id);
            break;
        }
        case ControlKind::Icon: {
            auto* c = new TemplateControl<CStatic>;
            made = c;
            // The kind bits are replaced by SS_ICON and the rest of the style is kept. An icon
            // that is not found leaves an empty label and does not count as a failure.
            ok = c->Create("", (item.style & ~0x0Fu) | SS_ICON, r, parent, id);
            const BitmapResource* icon = FindIcon(item.iconId);
            if (ok && icon)
                if (auto* label = qobject_cast<QLabel*>(platform::EmbeddedWidget(c)))
                    label->setPixmap(QPixmap::fromImage(iconImage(*icon)));
            break;
        }
        case ControlKind::Edit: {
            auto* c = new TemplateControl<CEdit>;
            made = c;
            ok = c->Create(item.style, r, parent, id);
            if (ok && item.text && *item.text)
                if (QWidget* e = platform::EmbeddedWidget(c)) {
                    // Keeps the initial text from sending EN_CHANGE to the parent while later
                    // controls of the dialog do not exist yet.
                    QSignalBlocker block(e);
                    setWidgetText(e, item.text);
                }
            break;
        }
        case ControlKind::Button: {
            auto* c = new TemplateControl<CButton>;
            made = c;
            ok = c->Create(item.text, item.style, r, parent, id);
            break;
        }
        case ControlKind::ListBox: {
            auto* c = new TemplateControl<CListBox>;
            made = c;
            ok = c->Create(item.style, r, parent, id);
            break;
        }
        case ControlKind::ComboBox: {
            auto* c = new TemplateControl<CComboBox>;
            made = c;
            ok = c->Create(item.style, r, parent, id);
            break;
        }
        }
        if (!ok) {
            delete made;
            return FALSE;
        }
        if (QWidget* w = platform::EmbeddedWidget(made)) {
            // Create gave the widget the default font, so the template's font replaces it here. A
            // combo box then needs its height worked out again, since Create measured it with the
            // other font.
            w->setFont(font);
            if (item.kind == ControlKind::ComboBox)
                made->MoveWindow(r.left, r.top, r.Width(), w->sizeHint().height());
        }
    }
    return TRUE;
}

std::string ClipboardText() {
    EnsureGuiApplication();
    return platform::QStringToAnsi(QGuiApplication::clipboard()->text());
}

BOOL AttachTemplateControl(CWnd* parent, int nID, CControlWnd& control) {
    // The caller's object must not have a window yet, which also stops it from being attached
    // twice.
    if (!parent || control.GetSafeHwnd())
        return FALSE;
    CWnd* item = parent->GetDlgItem(nID);
    if (!item || !dynamic_cast<TemplateMade*>(item))
        return FALSE;
    // The window moves to the caller's object before the old one is deleted, so the control, its
    // widget and its handle live on. Signals connected earlier keep working because they look the
    // object up by handle. Pointers to the old object are invalid from here on.
    if (!TransferWindow(item, &control))
        return FALSE;
    delete item;
    return TRUE;
}

void SetDialogColors(COLORREF bk, COLORREF text) {
    dialogBk = bk;
    dialogText = text;
}

COLORREF DialogBkColor() {
    return dialogBk;
}

COLORREF DialogTextColor() {
    return dialogText;
}

void ApplyDialogColors(QWidget* widget) {
    if (!widget)
        return;
    QColor bk(GetRValue(dialogBk), GetGValue(dialogBk), GetBValue(dialogBk));
    QColor text(GetRValue(dialogText), GetGValue(dialogText), GetBValue(dialogText));
    // Works on a copy of the widget's own palette, so the colour roles not set here keep their
    // values. Both the window and the button roles are set, so labels, dialogs and push buttons
    // can all use this.
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, bk);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Button, bk);
    p.setColor(QPalette::ButtonText, text);
    widget->setPalette(p);
}

} // namespace platform
