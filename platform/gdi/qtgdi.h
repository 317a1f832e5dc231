// The drawing unit in Qt's terms, for the layer's own units (windows, bars,
// controls, dialogs): the Qt font of a font handle, the image behind a device
// bitmap, the surfaces contexts draw on, and a context on any image. Private
// to platform/; the browser's code sees handles and contexts only.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <memory>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"

class QPainter;
class QPaintDevice;

namespace platform {

// The Qt font for a font handle: the classic faces map to their
// metric-compatible Liberation fonts, and the pixel size is
// RealizedPixelSize's.
QFont RealizeFont(HFONT font);
QFont RealizeFont(const LOGFONT& lf);
// What a handle that is no font realises: "Courier New".
const LOGFONT& FallbackLogFont();
// The image behind a device bitmap, or null.
QImage* BitmapImage(HBITMAP bitmap);

// A surface that device contexts draw on. Several contexts on one surface
// (a paint context and a client context of one window) share its painter;
// each puts its own state back before it draws.
class PaintSurface {
  public:
    explicit PaintSurface(QImage* image = nullptr);
    // A surface on a device that is not an image (a printer); BitBlt cannot
    // copy from it.
    explicit PaintSurface(QPaintDevice* device);
    ~PaintSurface();
    PaintSurface(const PaintSurface&) = delete;
    PaintSurface& operator=(const PaintSurface&) = delete;

    QImage* Image() const { return image_; }
    // What the painter draws on: the image, or the other device.
    QPaintDevice* Device() const;
    // Changes the image; only while no context uses the surface.
    void SetImage(QImage* image);
    bool InUse() const { return users_ > 0; }
    // A context starts or stops using the surface; the painter runs while at
    // least one does.
    QPainter* Acquire();
    void Release();
    QPainter* Painter() const { return painter_.get(); }

    const void* owner = nullptr; // the context whose state the painter holds

  private:
    QImage* image_;
    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    int users_ = 0;
};

// The area a context clips to, in device coordinates.
class DeviceRegion {
  public:
    // Not explicit: the layer's units hand a QRegion where one is asked for.
    DeviceRegion(const QRegion& region) : region_(region) {}
    const QRegion& Region() const { return region_; }

  private:
    QRegion region_;
};

} // namespace platform

// A context drawing on any image, for drawing offscreen.
class CImageDC : public CDC {
  public:
    explicit CImageDC(QImage& image);
    ~CImageDC() override;

  private:
    platform::PaintSurface surface_;
};
