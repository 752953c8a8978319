// Draws the project's own pictures: the flag of the Udmurt Republic (black, white and red
// vertical stripes with the red eight-pointed star in the middle of the white one) as a
// 300 x 200 baseline JPEG, and the application icon, the same star on a transparent ground,
// as 16, 32 and 48 pixel PNGs and an SVG.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

const QColor kRed(218, 37, 29);
constexpr int kStarPoints = 8;
// Inner to outer radius: a bold star whose eight points stay apart even at 16 pixels.
constexpr double kStarWaist = 0.55;

// The star's outline, a point straight up, as 2 * kStarPoints corners.
QPolygonF star(QPointF centre, double outer) {
    QPolygonF corners;
    for (int i = 0; i < 2 * kStarPoints; ++i) {
        const double radius = i % 2 == 0 ? outer : outer * kStarWaist;
        const double angle = -M_PI / 2 + i * M_PI / kStarPoints;
        corners << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return corners;
}

void drawStar(QPainter& painter, QPointF centre, double outer) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRed);
    painter.drawPolygon(star(centre, outer));
}

QImage drawFlag() {
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 200, Qt::black);
    painter.fillRect(100, 0, 100, 200, Qt::white);
    painter.fillRect(200, 0, 100, 200, kRed);
    drawStar(painter, QPointF(150, 100), 45);
    return image;
}

QImage drawIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStar(painter, QPointF(side / 2.0, side / 2.0), side / 2.0 - 0.5);
    return image;
}

QByteArray iconSvg() {
    QString points;
    for (const QPointF& p : star(QPointF(24, 24), 23.5))
        points += QStringLiteral("%1,%2 ").arg(p.x(), 0, 'f', 3).arg(p.y(), 0, 'f', 3);
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
               "viewBox=\"0 0 48 48\">\n  <polygon fill=\"%1\" points=\"%2\"/>\n</svg>\n")
        .arg(kRed.name(), points.trimmed())
        .toUtf8();
}

// Baseline, three components (YCbCr) without chroma subsampling, so the stripes keep their
// colours right up to their edges.
bool writeJpeg(const QImage& picture, const QString& path) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    for (int c = 0; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-assets RESOURCES_DIR\n");
        return 2;
    }
    const QDir dir(QFile::decodeName(argv[1]));
    bool ok = dir.mkpath(QStringLiteral("icons"));
    ok = ok && writeJpeg(drawFlag(), dir.filePath(QStringLiteral("flag.jpg")));
    for (int side : {16, 32, 48}) {
        const QString name = QStringLiteral("icons/tolvarin-%1.png").arg(side);
        ok = ok && drawIcon(side).save(dir.filePath(name), "PNG");
    }
    ok = ok && writeFile(dir.filePath(QStringLiteral("icons/tolvarin.svg")), iconSvg());
    if (!ok) {
        std::fprintf(stderr, "gen-assets: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
