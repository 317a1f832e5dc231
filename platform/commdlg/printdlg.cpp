// The print and print-setup dialogs, the application's printer, and the
// print loop of the framework's views: print to the printer (a PDF file
// when none is set up) and print preview on images of the sheet's size.
// Every context of a job measures in the screen's logical resolution, so
// the sheets carry what the screen shows at the size it shows it.
#include "platform/commdlg/printdlg.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/framework/view.h"
#include "platform/framework/winapp.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/print.h"
#include "platform/user/hwnd.h"
#include "platform/user/msgbox.h"

namespace {

// The screen's logical resolution, which every context reports
// (GetDeviceCaps LOGPIXELSY).
constexpr int kScreenDpi = 96;

// Empty until a name is set; PrintFileName then supplies the default.
std::string& printFileName() {
    static std::string name;
    return name;
}

bool noPrinterSetUp() {
    return QPrinterInfo::availablePrinters().isEmpty();
}

// The application's printer, made on first use and kept: the printer the
// system names by default, or a PDF file.
QPrinter& applicationPrinter() {
    // One printer serves setup, printing and preview, so what one dialog changes is still there
    // for the next job.
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        platform::EnsureGuiApplication();
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (noPrinterSetUp())
            printer->setOutputFormat(QPrinter::PdfFormat);
    }
    // Set again at each call, because the name may have changed since the printer was made.
    if (printer->outputFormat() == QPrinter::PdfFormat)
        printer->setOutputFileName(QString::fromLocal8Bit(platform::PrintFileName().c_str()));
    return *printer;
}

bool printsToFile(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat;
}

HWND mainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// A context on the printer's sheets; the painter starts with it.
class PrinterContext : public CDC {
  public:
    // Attaching the surface starts the painter, which can fail; callers must ask Started before
    // they draw.
    explicit PrinterContext(QPrinter& printer) : surface_(static_cast<QPaintDevice*>(&printer)) {
        m_bPrinting = TRUE;
        AttachSurface(&surface_);
    }
    // Detached here because `surface_` is destroyed before the CDC base, which would otherwise
    // still refer to it.
    ~PrinterContext() override { AttachSurface(nullptr); }
    bool Started() const { return surface_.Painter() && surface_.Painter()->isActive(); }
    void End() { AttachSurface(nullptr); }

  private:
    platform::PaintSurface surface_;
};

// A context on preview sheets: one white image of the sheet's size each.
class PreviewContext : public CDC {
  public:
    // The first sheet is made at once, so the context can be drawn on before the first page.
    explicit PreviewContext(QSize sheet) : sheet_(sheet) {
        m_bPrinting = TRUE;
        NextSheet();
    }
    ~PreviewContext() override { AttachSurface(nullptr); }
    // The surface is detached from the finished image before it is pointed at the new one, and
    // attached again so that drawing goes to the new sheet.
    void NextSheet() {
        AttachSurface(nullptr);
        // Held by pointer so that an image keeps its address when the vector grows; the surface is
        // given that address.
        sheets_.push_back(std::make_unique<QImage>(sheet_, QImage::Format_RGB32));
        sheets_.back()->fill(Qt::white);
        surface_.SetImage(sheets_.back().get());
        AttachSurface(&surface_);
    }
    // The sheets drawn; the last one is dropped when no page reached it.
    std::vector<QImage> Sheets(int printed) {
        // Ends the drawing before the images are copied.
        AttachSurface(nullptr);
        std::vector<QImage> out;
        // The constructor makes a sheet even when no page follows, so `printed` decides how many
        // are returned: with 0 printed, the result is empty.
        for (int i = 0; i < printed && i < static_cast<int>(sheets_.size()); ++i)
            out.push_back(*sheets_[static_cast<std::size_t>(i)]);
        return out;
    }

  private:
    QSize sheet_;
    std::vector<std::unique_ptr<QImage>> sheets_;
    platform::PaintSurface surface_;
};

// The pages of the chosen range up to the view's highest page, one sheet
// each; returns how many were printed.
template <typename NewSheet>
int printPages(CView& view, CPrintInfo& info, CDC& dc, const CRect& sheet, NewSheet newSheet) {
    // Called before the range is read, so a view can still set its page limits here.
    view.OnBeginPrinting(&dc, &info);
    // The chosen range is narrowed to the view's pages: 2 to 9 in a view with pages 1 to 5 prints
    // 2 to 5. If the start lies past the end, nothing is printed.
    UINT first = std::max(info.GetFromPage(), info.GetMinPage());
    UINT last = std::min(info.GetToPage(), info.GetMaxPage());
    int printed = 0;
    for (UINT page = first; page <= last && info.m_bContinuePrinting; ++page) {
        info.m_nCurPage = page;
        view.OnPrepareDC(&dc, &info);
        // OnPrepareDC can end the job, which suits a view that learns its length while printing.
        // Testing this before a new sheet is asked for avoids a blank sheet at the end.
        if (!info.m_bContinuePrinting)
            break;
        // The context already stands on a sheet for the first page, so a new one is needed from
        // the second page on. A refusal ends the job.
        if (printed > 0 && !newSheet())
            break;
        // Set anew for each page, because OnPrint may have changed the rectangle on the page
        // before.
        info.m_rectDraw = sheet;
        view.OnPrint(&dc, &info);
        ++printed;
    }
    // Reached on every way out of the loop, so it pairs with OnBeginPrinting even when no page was
    // printed.
    view.OnEndPrinting(&dc, &info);
    return printed;
}

// Both dialogs work on the shared printer. A chosen page range is also copied into m_pd, where the
// caller reads it.
int showPrintDialog(CPrintDialog& dialog, HWND owner) {
    QPrinter& printer = applicationPrinter();
    if (dialog.m_pd.Flags & PD_PRINTSETUP) {
        QPageSetupDialog setup(&printer, platform::WidgetOf(owner));
        setup.setWindowTitle(QStringLiteral("Print Setup"));
        return setup.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    QPrintDialog chooser(&printer, platform::WidgetOf(owner));
    chooser.setWindowTitle(QStringLiteral("Print"));
    chooser.setOption(QAbstractPrintDialog::PrintPageRange, true);
    chooser.setMinMax(static_cast<int>(dialog.m_pd.nMinPage),
                      static_cast<int>(dialog.m_pd.nMaxPage));
    if (chooser.exec() != QDialog::Accepted)
        return IDCANCEL;
    if (printer.printRange() == QPrinter::PageRange) {
        dialog.m_pd.Flags |= PD_PAGENUMS;
        dialog.m_pd.nFromPage = static_cast<UINT>(printer.fromPage());
        dialog.m_pd.nToPage = static_cast<UINT>(printer.toPage());
    } else {
        // Cleared so that a range flag set earlier does not limit a job for which no page range
        // was chosen.
        dialog.m_pd.Flags &= ~PD_PAGENUMS;
    }
    // The user may have changed the file name in the dialog. Without storing it, the next call of
    // applicationPrinter would put the old name back.
    if (printsToFile(printer))
        platform::SetPrintFileName(printer.outputFileName().toLocal8Bit().toStdString());
    return IDOK;
}

// Shows the sheets in one scrolling column. Qt's parent links run from the window through the
// scroll area to the labels, so the local window frees them all when it goes.
int showPreview(const std::vector<QImage>& sheets, HWND owner) {
    QDialog window(platform::WidgetOf(owner));
    window.setWindowTitle(QStringLiteral("Print Preview"));
    auto* pages = new QWidget;
    auto* column = new QVBoxLayout(pages);
    for (const QImage& sheet : sheets) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(sheet));
        label->setFrameShape(QFrame::Box);
        column->addWidget(label);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(pages);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(scroll);
    window.resize(pages->sizeHint().width() + 40, 700);
    window.exec();
    return IDOK;
}

} // namespace

namespace platform {

void SetPrintFileName(const std::string& path) {
    printFileName() = path;
}

std::string PrintFileName() {
    if (!printFileName().empty())
        return printFileName();
    // Without a name set, the PDF goes to the user's home folder.
    return (QDir::homePath() + QStringLiteral("/veltra.pdf")).toLocal8Bit().toStdString();
}

const std::vector<QImage>* PreviewSheetsOf(const ModalRequest& request) {
    // The subject is an untyped pointer, and the kind tells what it points at; for "PrintPreview"
    // it is the vector in OnFilePrintPreview, which lives until that request is over.
    if (request.kind != "PrintPreview")
        return nullptr;
    return static_cast<const std::vector<QImage>*>(request.subject);
}

} // namespace platform

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CDialog(0, pParentWnd) {
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
}

CString CPrintDialog::GetDeviceName() const {
    QPrinter& printer = applicationPrinter();
    if (printsToFile(printer))
        return CString("PDF file");
    return CString(platform::QStringToAnsi(printer.printerName()).c_str());
}

int CPrintDialog::DoModal() {
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND hOwner = owner ? owner->GetSafeHwnd() : nullptr;
    bool setup = (m_pd.Flags & PD_PRINTSETUP) != 0;
    platform::ModalRequest request;
    request.kind = setup ? "PrintSetup" : "Print";
    request.owner = hOwner;
    request.caption = setup ? "Print Setup" : "Print";
    request.detail = GetDeviceName().c_str();
    request.subject = this;
    // The dialog or a responder may change m_pd before the answer is known, so a copy is kept to
    // undo that on cancel.
    PRINTDLG before = m_pd;
    int answer = platform::RunModal(request, [&] { return showPrintDialog(*this, hOwner); });
    if (answer != IDOK) {
        m_pd = before;
        return IDCANCEL;
    }
    // An answer in the request is a file name, which matters only while the printer writes to a
    // file.
    if (!request.answer.empty() && printsToFile(applicationPrinter()))
        platform::SetPrintFileName(request.answer);
    // Pages count from 1, so a start left at 0 becomes 1.
    if (m_pd.nFromPage < 1)
        m_pd.nFromPage = 1;
    return IDOK;
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    if (!pInfo)
        return FALSE;
    // A preview asks nothing and keeps the range already in `pInfo`.
    if (pInfo->m_bPreview)
        return TRUE;
    CPrintDialog dialog(FALSE);
    // The view must have set its page limits before this call, since they bound what the dialog
    // offers.
    dialog.m_pd.nMinPage = pInfo->GetMinPage();
    dialog.m_pd.nMaxPage = pInfo->GetMaxPage();
    if (dialog.DoModal() != IDOK)
        return FALSE;
    if (dialog.PrintAll()) {
        pInfo->m_nFromPage = pInfo->GetMinPage();
        pInfo->m_nToPage = pInfo->GetMaxPage();
    } else {
        pInfo->m_nFromPage = dialog.GetFromPage();
        pInfo->m_nToPage = dialog.GetToPage();
    }
    return TRUE;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info))
        return;
    QPrinter& printer = applicationPrinter();
    // Set before the painter starts. At 96 dots per inch a printable width of 8 inches measures
    // 768 units, as it would on the screen.
    printer.setResolution(kScreenDpi);
    int printed = 0;
    {
        // The block ends the context's life before the output file may be removed below.
        PrinterContext dc(printer);
        // Nothing has been begun with the view yet, so returning here leaves no OnEndPrinting
        // owed.
        if (!dc.Started()) {
            MessageBox(mainWindow(), "Could not start print job.",
                       AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr,
                       MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        QRect area(QPoint(0, 0), QSize(printer.width(), printer.height()));
        CRect sheet(0, 0, area.width(), area.height());
        // newPage returns false when the printer cannot go on, which makes printPages stop.
        printed = printPages(*this, info, dc, sheet, [&printer] { return printer.newPage(); });
        dc.End();
    }
    // A job that printed no page leaves no file behind.
    if (printed == 0 && printsToFile(printer))
        QFile::remove(printer.outputFileName());
}

void CView::OnFilePrintPreview() {
    CPrintInfo info;
    // Must be set before OnPreparePrinting, because DoPreparePrinting skips the print dialog on
    // it.
    info.m_bPreview = TRUE;
    if (!OnPreparePrinting(&info))
        return;
    // The printable part of the printer's page at the resolution used for printing, so the preview
    // is laid out on a like area.
    QRect area = applicationPrinter().pageLayout().paintRectPixels(kScreenDpi);
    PreviewContext dc(area.size());
    CRect sheet(0, 0, area.width(), area.height());
    // A new image is always granted, so in a preview the page range or the view ends the loop.
    int printed = printPages(*this, info, dc, sheet, [&dc] {
        dc.NextSheet();
        return true;
    });
    std::vector<QImage> sheets = dc.Sheets(printed);
    platform::ModalRequest request;
    request.kind = "PrintPreview";
    request.owner = GetSafeHwnd();
    request.caption = "Print Preview";
    // The request holds a bare pointer; `sheets` is a local that outlives the modal call below.
    request.subject = &sheets;
    platform::RunModal(request, [&] { return showPreview(sheets, request.owner); });
}

void CWinApp::OnFilePrintSetup() {
    // The result is not needed: an accepted setup has already changed the shared printer that
    // later jobs use.
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}
