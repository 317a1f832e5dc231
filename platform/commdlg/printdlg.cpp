// The print and print-setup dialogs, the application's printer, and the
// print loop of the framework's views: print to the printer (a PDF file
// when none is set up) and print preview, each sheet drawn when it is shown
// on one image of the sheet's size. Every context of a job measures in the
// screen's logical resolution, so the sheets carry what the screen shows at
// the size it shows it. A job can be cancelled while it runs.
#include "platform/commdlg/printdlg.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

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
std::unique_ptr<QPrinter>& printerSlot() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

QPrinter& applicationPrinter() {
    std::unique_ptr<QPrinter>& printer = printerSlot();
    if (!printer) {
        platform::EnsureGuiApplication();
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (noPrinterSetUp())
            printer->setOutputFormat(QPrinter::PdfFormat);
    }
    if (printer->outputFormat() == QPrinter::PdfFormat)
        printer->setOutputFileName(QString::fromLocal8Bit(platform::PrintFileName().c_str()));
    return *printer;
}

bool printsToFile(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat;
}

// A PDF printer whose file write failed writes nothing whole again: it is
// replaced by a new one with the same sheet and choices.
void renewFilePrinter() {
    std::unique_ptr<QPrinter>& printer = printerSlot();
    auto fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
    fresh->setOutputFormat(QPrinter::PdfFormat);
    fresh->setPageLayout(printer->pageLayout());
    fresh->setColorMode(printer->colorMode());
    fresh->setCopyCount(printer->copyCount());
    fresh->setCollateCopies(printer->collateCopies());
    fresh->setPageOrder(printer->pageOrder());
    fresh->setFullPage(printer->fullPage());
    printer = std::move(fresh);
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

// The job in progress: the "Printing" window with its Cancel button
// (Escape and its close box cancel too), shown application-modal so that
// the other windows take no input while the job lets the event loop run.
// The job's steps run the loop through the context's abort procedure at
// least every kPumpMs, and between pages always.
constexpr auto kPumpMs = std::chrono::milliseconds(50);

class PrintingJob {
  public:
    PrintingJob(HWND owner, const char* caption) {
        platform::EnsureGuiApplication();
        window_ = new QDialog(platform::WidgetOf(owner));
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->setWindowTitle(QString::fromLatin1(caption));
        window_->setWindowModality(Qt::ApplicationModal);
        auto* column = new QVBoxLayout(window_);
        status_ = new QLabel(QString::fromLatin1(caption));
        column->addWidget(status_);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        column->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, window_, &QDialog::reject);
        QObject::connect(window_, &QDialog::rejected, [this] { cancelled_ = true; });
        window_->show();
        previous_ = std::exchange(current(), this);
    }
    ~PrintingJob() {
        current() = previous_;
        window_->hide();
        delete window_;
    }
    PrintingJob(const PrintingJob&) = delete;
    PrintingJob& operator=(const PrintingJob&) = delete;

    static PrintingJob*& current() {
        static PrintingJob* job = nullptr;
        return job;
    }
    void ShowPage(UINT page) {
        status_->setText(QStringLiteral("Page %1").arg(page));
        Pump();
    }
    // Lets the event loop run; false once the job was cancelled.
    bool Pump() {
        last_ = std::chrono::steady_clock::now();
        if (printingHook())
            printingHook()(window_);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return !cancelled_;
    }
    bool PumpWhenDue() {
        if (cancelled_)
            return false;
        if (std::chrono::steady_clock::now() - last_ < kPumpMs)
            return true;
        return Pump();
    }
    bool Cancelled() const { return cancelled_; }

    static std::function<void(QWidget*)>& printingHook() {
        static std::function<void(QWidget*)> hook;
        return hook;
    }

  private:
    QDialog* window_ = nullptr;
    QLabel* status_ = nullptr;
    bool cancelled_ = false;
    PrintingJob* previous_ = nullptr;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The abort procedure of every context of a job.
BOOL printingAbortProc(HDC, int) {
    PrintingJob* job = PrintingJob::current();
    return job && !job->PumpWhenDue() ? FALSE : TRUE;
}

// The pages a job prints: the chosen range up to the view's highest page,
// or page 1 alone when the view set none (the view's OnPrepareDC says so).
struct PageRange {
    UINT first = 1;
    UINT last = 0;
};

// A PDF file its writer ended: a disk that filled up, or a file-size limit,
// cuts the file before the end-of-file mark of its trailer.
bool wholePdf(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 tail = 32;
    if (file.size() > tail && !file.seek(file.size() - tail))
        return false;
    return file.read(tail).contains("%%EOF");
}

PageRange pagesOf(const CPrintInfo& info) {
    return {std::max(info.GetFromPage(), info.GetMinPage()),
            std::min(info.GetToPage(), info.GetMaxPage())};
}

// Readies the context for one page; false when the view has no such page.
bool preparePage(CView& view, CPrintInfo& info, CDC& dc, UINT page) {
    info.m_nCurPage = page;
    view.OnPrepareDC(&dc, &info);
    return info.m_bContinuePrinting != FALSE;
}

void drawPage(CView& view, CPrintInfo& info, CDC& dc, const CRect& sheet) {
    info.m_rectDraw = sheet;
    view.OnPrint(&dc, &info);
}

// The pages of the chosen range, one sheet each, while the job is not
// cancelled; returns how many were printed.
template <typename NewSheet>
int printPages(CView& view, CPrintInfo& info, CDC& dc, const CRect& sheet, PrintingJob& job,
               NewSheet newSheet) {
    view.OnBeginPrinting(&dc, &info);
    PageRange range = pagesOf(info);
    int printed = 0;
    for (UINT page = range.first; page <= range.last && info.m_bContinuePrinting; ++page) {
        job.ShowPage(page);
        if (job.Cancelled())
            break;
        // A sheet is begun only for a page the view has.
        if (!preparePage(view, info, dc, page))
            break;
        if (printed > 0 && !newSheet())
            break;
        drawPage(view, info, dc, sheet);
        ++printed;
    }
    view.OnEndPrinting(&dc, &info);
    return job.Cancelled() ? 0 : printed;
}

// A print preview: the sheets of the job, each drawn when it is shown on
// the one image the preview keeps, so that a page of any length takes the
// memory of one sheet.
class Preview : public platform::PreviewSheets {
  public:
    Preview(CView& view, CPrintInfo& info, QSize sheet)
        : view_(view), info_(info), image_(sheet, QImage::Format_RGB32),
          area_(0, 0, sheet.width(), sheet.height()) {
        surface_.SetImage(&image_);
        dc_.SetAbortProc(printingAbortProc);
    }
    ~Preview() override { dc_.Attach(nullptr); }
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    // The view's measuring step, under the job's window; false when it was
    // cancelled.
    bool Begin(PrintingJob& job) {
        dc_.Attach(&surface_);
        view_.OnBeginPrinting(&dc_, &info_);
        dc_.Attach(nullptr);
        PageRange range = pagesOf(info_);
        count_ = range.last >= range.first ? static_cast<int>(range.last - range.first + 1) : 0;
        if (info_.GetMaxPage() == CPrintInfo::kNoMaxPage)
            count_ = range.first == 1 ? 1 : 0;
        first_ = range.first;
        return job.Pump();
    }
    void End() {
        dc_.Attach(&surface_);
        view_.OnEndPrinting(&dc_, &info_);
        dc_.Attach(nullptr);
    }

    int Count() const override { return count_; }
    QImage Sheet(int index) override {
        image_.fill(Qt::white);
        if (index >= 0 && index < count_) {
            dc_.Attach(&surface_);
            info_.m_bContinuePrinting = TRUE;
            if (preparePage(view_, info_, dc_, first_ + static_cast<UINT>(index)))
                drawPage(view_, info_, dc_, area_);
            dc_.Attach(nullptr);
        }
        return image_;
    }

  private:
    class SheetContext : public CDC {
      public:
        SheetContext() { m_bPrinting = TRUE; }
        void Attach(platform::PaintSurface* surface) { AttachSurface(surface); }
    };
    CView& view_;
    CPrintInfo& info_;
    QImage image_;
    CRect area_;
    platform::PaintSurface surface_;
    SheetContext dc_;
    int count_ = 0;
    UINT first_ = 1;
};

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

// The preview window: one sheet at a time, drawn when it is shown, with
// the buttons that turn the sheets.
int showPreview(platform::PreviewSheets& sheets, HWND owner) {
    QDialog window(platform::WidgetOf(owner));
    window.setWindowTitle(QStringLiteral("Print Preview"));
    auto* sheet = new QLabel;
    sheet->setFrameShape(QFrame::Box);
    auto* scroll = new QScrollArea;
    scroll->setWidget(sheet);
    auto* previous = new QPushButton(QStringLiteral("Prev Page"));
    auto* next = new QPushButton(QStringLiteral("Next Page"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    auto* number = new QLabel;
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(previous), static_cast<QWidget*>(next),
                       static_cast<QWidget*>(number), static_cast<QWidget*>(close)})
        buttons->addWidget(w);
    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(buttons);
    layout->addWidget(scroll);
    int shown = 0;
    auto show = [&](int index) {
        shown = std::clamp(index, 0, std::max(0, sheets.Count() - 1));
        sheet->setPixmap(QPixmap::fromImage(sheets.Sheet(shown)));
        sheet->adjustSize();
        number->setText(QStringLiteral("Page %1 of %2").arg(shown + 1).arg(sheets.Count()));
        previous->setEnabled(shown > 0);
        next->setEnabled(shown + 1 < sheets.Count());
    };
    QObject::connect(previous, &QPushButton::clicked, [&] { show(shown - 1); });
    QObject::connect(next, &QPushButton::clicked, [&] { show(shown + 1); });
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    show(0);
    window.resize(sheet->width() + 60, 700);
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

PreviewSheets* PreviewSheetsOf(const ModalRequest& request) {
    if (request.kind != "PrintPreview")
        return nullptr;
    return static_cast<PreviewSheets*>(request.subject);
}

void SetPrintingHook(std::function<void(QWidget*)> hook) {
    PrintingJob::printingHook() = std::move(hook);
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
    printer.setResolution(kScreenDpi);
    int printed = 0;
    {
        PrinterContext dc(printer);
        if (!dc.Started()) {
            MessageBox(mainWindow(), "Could not start print job.",
                       AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr,
                       MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        PrintingJob job(GetSafeHwnd(), "Printing");
        dc.SetAbortProc(printingAbortProc);
        CRect sheet(0, 0, printer.width(), printer.height());
        printed = printPages(*this, info, dc, sheet, job, [&printer] { return printer.newPage(); });
        // A cancelled job is taken back from the printer before it ends.
        if (job.Cancelled() && !printsToFile(printer))
            printer.abort();
        dc.End();
    }
    if (!printsToFile(printer))
        return;
    // A job that printed no page, or was cancelled, leaves no file behind;
    // nor does one whose file could not be written whole, which is said.
    QString file = printer.outputFileName();
    if (printed > 0 && !wholePdf(file)) {
        std::string text =
            "The print could not be written to " + platform::QStringToAnsi(file) + ".";
        MessageBox(mainWindow(), text.c_str(), AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr,
                   MB_OK | MB_ICONEXCLAMATION);
        printed = 0;
        renewFilePrinter();
    }
    if (printed == 0)
        QFile::remove(file);
}

void CView::OnFilePrintPreview() {
    CPrintInfo info;
    info.m_bPreview = TRUE;
    if (!OnPreparePrinting(&info))
        return;
    QRect area = applicationPrinter().pageLayout().paintRectPixels(kScreenDpi);
    Preview preview(*this, info, area.size());
    bool made = false;
    {
        PrintingJob job(GetSafeHwnd(), "Print Preview");
        made = preview.Begin(job);
    }
    if (made) {
        platform::ModalRequest request;
        request.kind = "PrintPreview";
        request.owner = GetSafeHwnd();
        request.caption = "Print Preview";
        request.subject = static_cast<platform::PreviewSheets*>(&preview);
        platform::RunModal(request, [&] { return showPreview(preview, request.owner); });
    }
    preview.End();
}

void CWinApp::OnFilePrintSetup() {
    // The result is not needed: an accepted setup has already changed the shared printer that
    // later jobs use.
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}
