#include "print/profile_drawing.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <climits>
#include <cmath>

#include "print/report_fonts.h"

namespace zef {

namespace {

const QColor kPumpColour{0xd6, 0x27, 0x28};
const QColor kValveColour{0x94, 0x67, 0xbd};
const QColor kGridColour{0xdd, 0xdd, 0xdd};

// The plotting area on the canvas; below it the rows of node names and distances.
const QRectF kPlot{124, 118, kProfileCanvas.width() - 124 - 36, kProfileCanvas.height() - 118 - 150};

QFont gothic(double pixels, bool bold = false) {
    QFont font(installed_family(kDesignGothic, kFallbackGothic));
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setBold(bold);
    return font;
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about `parts` pieces.
double nice_step(double range, int parts) {
    const double raw = range / parts;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
}

// Decimals that show the ticks of `step` exactly.
int decimals_of(double step) { return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9))); }

struct Axes {
    double x_max, y_min, y_max, y_step;
    QPointF at(double distance, double level) const {
        return {kPlot.left() + distance / x_max * kPlot.width(),
                kPlot.bottom() - (level - y_min) / (y_max - y_min) * kPlot.height()};
    }
};

Axes axes_for(const GradeProfile& profile) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    const auto take = [&](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (const ProfilePoint& p : profile.points) take(p.ground);
    for (const auto* line : {&profile.grade_line, &profile.static_line})
        for (const LinePoint& c : *line) take(c.level);
    if (!(hi > lo)) {  // one level only, or no point at all
        lo = std::isfinite(lo) ? lo - 1 : 0;
        hi = lo + 2;
    }
    Axes a{};
    a.x_max = profile.points.empty() ? 0 : profile.points.back().distance;
    if (!(a.x_max > 0)) a.x_max = 1;
    a.y_step = nice_step(hi - lo, 8);
    a.y_min = std::floor(lo / a.y_step) * a.y_step;
    a.y_max = std::ceil(hi / a.y_step) * a.y_step;
    if (a.y_max - hi < a.y_step * 0.25) a.y_max += a.y_step;  // room for the device labels
    return a;
}

QPolygonF polyline(const Axes& axes, const std::vector<LinePoint>& line) {
    QPolygonF out;
    for (const LinePoint& c : line) out << axes.at(c.distance, c.level);
    return out;
}

void draw_polyline(QPainter& painter, const QPolygonF& line, const QColor& colour, double width, Qt::PenStyle style) {
    painter.setPen(QPen(colour, width, style, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
}

QFont label_font() { return gothic(12, true); }

// A text of the data file as the drawing shows it: as written, but for control characters,
// which an SVG file cannot hold, shown as their pictures (␁ for U+0001).
QString shown_text(const std::string& text) {
    QString shown = QString::fromStdString(text);
    for (QChar& c : shown)
        if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f) c = QChar(0x2421);
    return shown;
}

// The line under the heading: the project, the period and the loop, within `width`. Names too
// long for it are cut in the middle (…), the longer one first, so that the line still says which
// period and loop it shows; the document's title keeps them whole.
QString subtitle(const GradeProfile& profile, const QFontMetricsF& metrics, double width) {
    const QString prefix = QStringLiteral("事業名 : "), gap = QStringLiteral("　　");
    const QString suffix = QStringLiteral("　　管網 NO") + QString::number(profile.loop) +
                           (profile.open ? QStringLiteral("（枝線）") : QString());
    QString project = shown_text(profile.project), period = shown_text(profile.period_name);
    const double free = width - metrics.horizontalAdvance(prefix + gap + suffix);
    double project_width = metrics.horizontalAdvance(project), period_width = metrics.horizontalAdvance(period);
    if (project_width + period_width > free) {
        const double half = free / 2;
        if (project_width <= half) period_width = free - project_width;
        else if (period_width <= half) project_width = free - period_width;
        else project_width = period_width = half;
        project = metrics.elidedText(project, Qt::ElideMiddle, project_width);
        period = metrics.elidedText(period, Qt::ElideMiddle, period_width);
    }
    return prefix + project + gap + period + suffix;
}

QString device_text(const ProfileDevice& d) {
    return (d.pump ? QStringLiteral("ポンプ ") : QStringLiteral("減圧弁 ")) +
           (d.head_change > 0 ? QStringLiteral("+") : QString()) + QString::number(d.head_change, 'f', 2) +
           QStringLiteral(" m");
}

// Space left and right of the line under the heading.
constexpr double kSubtitleMargin = 24;

// Half the size of a device's marker, a triangle around its centre.
constexpr double kMarkHalf = 8;

bool crosses(const QRectF& box, const QPointF& a, const QPointF& b) {
    if (box.contains(a) || box.contains(b)) return true;
    const QLineF segment(a, b);
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    for (const QLineF& edge : edges)
        if (segment.intersects(edge, nullptr) == QLineF::BoundedIntersection) return true;
    return false;
}

// How many things a label at `box` would lie on: segments of the lines, and the markers and
// labels placed before.
int collisions(const QRectF& box, const std::vector<QPolygonF>& lines, const std::vector<QRectF>& taken) {
    const QRectF near = box.adjusted(-2, -2, 2, 2);  // the lines' own width
    int count = 0;
    for (const QPolygonF& line : lines)
        for (qsizetype k = 1; k < line.size(); ++k) count += crosses(near, line[k - 1], line[k]);
    for (const QRectF& other : taken) count += near.intersects(other);
    return count;
}

// The label's box: the first place around the marker, nearest first, that is inside the plot
// and lies on nothing; where there is none, the place that lies on the fewest things.
QRectF place_label(const QPointF& mark, const QSizeF& size, const std::vector<QPolygonF>& lines,
                   const std::vector<QRectF>& taken) {
    const double w = size.width(), h = size.height();
    QRectF best(mark - QPointF(w / 2, kMarkHalf + h), size);
    int best_count = INT_MAX;
    for (const double gap : {4.0, 12.0, 24.0, 40.0, 64.0, 100.0, 150.0}) {
        const double dx = kMarkHalf + gap + w / 2, dy = kMarkHalf + gap + h / 2;
        // Beside the marker first: a step of the grade line stands above and below it.
        const QPointF offsets[] = {{dx, 0}, {-dx, 0}, {0, -dy}, {0, dy}, {dx, -dy}, {-dx, -dy}, {dx, dy}, {-dx, dy}};
        for (const QPointF& offset : offsets) {
            const QRectF box(mark + offset - QPointF(w / 2, h / 2), size);
            if (!kPlot.adjusted(2, 2, -2, -2).contains(box)) continue;
            const int count = collisions(box, lines, taken);
            if (count == 0) return box;
            if (count < best_count) {
                best = box;
                best_count = count;
            }
        }
    }
    return best;
}

void draw_grid(QPainter& painter, const Axes& axes) {
    painter.setFont(gothic(12));
    painter.setPen(QPen(kGridColour, 0.8));
    const int y_decimals = decimals_of(axes.y_step);
    for (double y = axes.y_min; y <= axes.y_max + axes.y_step * 1e-6; y += axes.y_step) {
        const QPointF left = axes.at(0, y);
        painter.setPen(QPen(kGridColour, 0.8));
        painter.drawLine(left, QPointF(kPlot.right(), left.y()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(kPlot.left() - 70, left.y() - 9, 62, 18), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(y, 'f', y_decimals));
    }
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(kPlot);

    painter.setFont(gothic(13));
    painter.save();
    painter.translate(kPlot.left() - 76, kPlot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-100, -10, 200, 20), Qt::AlignCenter, QStringLiteral("標高 (m)"));
    painter.restore();
}

// Under every point, in two rows: the node's name and its distance along the pipes (追加距離).
// Across when they fit between their neighbours, otherwise turned upright.
void draw_node_rows(QPainter& painter, const Axes& axes, const GradeProfile& profile) {
    const QFont font = gothic(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    bool whole = true;
    for (const ProfilePoint& p : profile.points) whole = whole && p.distance == std::floor(p.distance);
    const auto distance_text = [&](double d) { return QString::number(d, 'f', whole ? 0 : 1); };
    double widest = 0, closest = HUGE_VAL;
    for (size_t k = 0; k < profile.points.size(); ++k) {
        const ProfilePoint& p = profile.points[k];
        widest = std::max({widest, metrics.horizontalAdvance(shown_text(p.name)),
                           metrics.horizontalAdvance(distance_text(p.distance))});
        if (k > 0)
            closest = std::min(closest, axes.at(p.distance, 0).x() - axes.at(profile.points[k - 1].distance, 0).x());
    }
    const bool upright = widest + 6 > closest;
    const double row = upright ? 64 : 22;  // height of a row
    const double top = kPlot.bottom() + 8;

    // The row captions end left of the first node's texts.
    const double caption_end = kPlot.left() - 8 - (upright ? 0 : widest / 2);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, top, caption_end, upright ? row : 18), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("節点"));
    painter.drawText(QRectF(0, top + row, caption_end, upright ? row : 18), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("追加距離(m)"));
    for (const ProfilePoint& p : profile.points) {
        const QPointF point = axes.at(p.distance, p.ground);
        painter.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 0.8, Qt::DotLine));
        painter.drawLine(point, QPointF(point.x(), kPlot.bottom()));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(point.x(), kPlot.bottom()), QPointF(point.x(), kPlot.bottom() + 5));
        const QString texts[] = {shown_text(p.name), distance_text(p.distance)};
        for (int r = 0; r < 2; ++r) {
            if (upright) {
                // A name longer than its row is cut in the middle (…), its start and end kept.
                painter.save();
                painter.translate(point.x(), top + r * row);
                painter.rotate(-90);
                painter.drawText(QRectF(-row + 4, -9, row - 4, 18), Qt::AlignRight | Qt::AlignVCenter,
                                 metrics.elidedText(texts[r], Qt::ElideMiddle, row - 4));
                painter.restore();
            } else {
                painter.drawText(QRectF(point.x() - 60, top + r * row, 120, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                                 texts[r]);
            }
        }
    }
}

void draw_markers(QPainter& painter, const Axes& axes, const GradeProfile& profile, const ProfileLayout& layout) {
    painter.setPen(QPen(kGradeColour, 1));
    painter.setBrush(Qt::white);
    for (const ProfilePoint& p : profile.points) painter.drawEllipse(axes.at(p.distance, p.grade), 3.0, 3.0);

    painter.setFont(label_font());
    for (size_t k = 0; k < layout.device_marks.size(); ++k) {
        const bool pump = profile.devices[k].pump;
        const QPointF at = layout.device_marks[k];
        const QRectF box = layout.device_labels[k];
        const double s = pump ? -1 : 1;  // a pump points up, a valve down
        const QColor colour = pump ? kPumpColour : kValveColour;
        const QColor dark = colour.darker(130);
        // A label set apart from its marker is tied to it by a thin line.
        const QPointF nearest(std::clamp(at.x(), box.left(), box.right()), std::clamp(at.y(), box.top(), box.bottom()));
        if (QLineF(at, nearest).length() > kMarkHalf + 6) {
            painter.setPen(QPen(dark, 0.8));
            painter.drawLine(at, nearest);
        }
        painter.setPen(QPen(dark, 1));
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF({at + QPointF(-7, -s * 6), at + QPointF(7, -s * 6), at + QPointF(0, s * 7)}));
        painter.fillRect(box, QColor(255, 255, 255, 220));
        painter.setPen(dark);
        painter.drawText(box, Qt::AlignCenter, layout.device_texts[k]);
    }
}

void draw_legend(QPainter& painter, const GradeProfile& profile) {
    struct Entry {
        QString text;
        QColor colour;
        Qt::PenStyle style;
    };
    const Entry entries[] = {{QStringLiteral("動水位"), kGradeColour, Qt::SolidLine},
                             {QStringLiteral("静水位"), kStaticColour, Qt::DashLine},
                             {QStringLiteral("地盤高"), kGroundColour, Qt::SolidLine}};
    painter.setFont(gothic(12));
    double x = kPlot.right() - 330;
    const double y = kPlot.top() - 18;
    for (const Entry& e : entries) {
        // A path, not a line: in an SVG the polylines are the profile's lines alone.
        QPainterPath sample(QPointF(x, y));
        sample.lineTo(x + 30, y);
        painter.setPen(QPen(e.colour, 2, e.style));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(sample);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + 36, y - 9, 64, 18), Qt::AlignLeft | Qt::AlignVCenter, e.text);
        x += 110;
    }
    if (profile.devices.empty()) return;
    painter.drawText(QRectF(kPlot.left(), y - 9, 400, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("▲ ブースターポンプ　▼ 減圧弁"));
}

}  // namespace

QString profile_title(const GradeProfile& profile) {
    return QStringLiteral("動水勾配線図　") + shown_text(profile.project) + QStringLiteral("　") +
           shown_text(profile.period_name) + QStringLiteral("　管網 NO") + QString::number(profile.loop);
}

ProfileLayout layout_profile(const GradeProfile& profile) {
    const Axes axes = axes_for(profile);
    ProfileLayout layout;
    layout.grade = polyline(axes, profile.grade_line);
    layout.static_level = polyline(axes, profile.static_line);
    for (const ProfilePoint& p : profile.points) layout.ground << axes.at(p.distance, p.ground);

    // Each marker in the middle of its step of the grade line, or on the point where the grade
    // does not change.
    std::vector<QRectF> taken;
    for (const ProfileDevice& d : profile.devices) {
        const ProfilePoint& p = profile.points.at(d.point);
        double lo = p.grade, hi = p.grade;
        for (const LinePoint& c : profile.grade_line)
            if (c.distance == p.distance) {
                lo = std::min(lo, c.level);
                hi = std::max(hi, c.level);
            }
        const QPointF mark = axes.at(p.distance, (lo + hi) / 2);
        layout.device_marks.push_back(mark);
        taken.emplace_back(mark - QPointF(kMarkHalf, kMarkHalf), QSizeF(2 * kMarkHalf, 2 * kMarkHalf));
    }
    const QFontMetricsF metrics(label_font());
    const std::vector<QPolygonF> lines = {layout.grade, layout.static_level, layout.ground};
    for (size_t k = 0; k < profile.devices.size(); ++k) {
        const QString text = device_text(profile.devices[k]);
        const QSizeF size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
        const QRectF box = place_label(layout.device_marks[k], size, lines, taken);
        layout.device_texts.push_back(text);
        layout.device_labels.push_back(box);
        taken.push_back(box);
    }
    return layout;
}

void draw_profile(QPainter& painter, const GradeProfile& profile) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), kProfileCanvas), Qt::white);

    painter.setPen(Qt::black);
    painter.setFont(gothic(22, true));
    painter.drawText(QRectF(0, 24, kProfileCanvas.width(), 30), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("動 水 勾 配 線 図"));
    painter.setFont(gothic(14));
    painter.drawText(QRectF(0, 58, kProfileCanvas.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter,
                     subtitle(profile, QFontMetricsF(painter.font()), kProfileCanvas.width() - 2 * kSubtitleMargin));

    const Axes axes = axes_for(profile);
    const ProfileLayout layout = layout_profile(profile);
    draw_grid(painter, axes);
    draw_node_rows(painter, axes, profile);
    draw_polyline(painter, layout.ground, kGroundColour, 2.0, Qt::SolidLine);
    draw_polyline(painter, layout.static_level, kStaticColour, 1.6, Qt::DashLine);
    draw_polyline(painter, layout.grade, kGradeColour, 2.2, Qt::SolidLine);
    draw_markers(painter, axes, profile, layout);
    draw_legend(painter, profile);
}

QByteArray profile_svg(const GradeProfile& profile) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(kProfileCanvas.toSize());
    svg.setViewBox(QRectF(QPointF(0, 0), kProfileCanvas));
    svg.setResolution(96);
    // The generator writes a title as it is given, and the project's name may hold markup: a
    // stand-in, replaced by the title escaped.
    const QByteArray stand_in = "<title>zef</title>";
    svg.setTitle(QStringLiteral("zef"));
    svg.setDescription(QStringLiteral("動水位、静水位、地盤高の縦断図"));
    QPainter painter;
    if (!painter.begin(&svg)) return {};
    draw_profile(painter, profile);
    painter.end();
    QByteArray document = buffer.data();
    const qsizetype at = document.indexOf(stand_in);
    if (at < 0) return {};
    document.replace(at, stand_in.size(), "<title>" + profile_title(profile).toHtmlEscaped().toUtf8() + "</title>");
    return document;
}

QByteArray profile_pdf(const GradeProfile& profile) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(96);
        pdf.setTitle(profile_title(profile));
        pdf.setCreator(QStringLiteral("zef"));
        QPainter painter;
        if (!painter.begin(&pdf)) return {};
        const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
        const double scale = std::min(page.width() / kProfileCanvas.width(), page.height() / kProfileCanvas.height());
        painter.scale(scale, scale);
        draw_profile(painter, profile);
        painter.end();
    }
    return buffer.data();
}

}  // namespace zef

namespace zef {

bool render_profile(const GradeProfile& profile, std::string& svg, std::string& pdf, std::string& why) {
    const QByteArray s = profile_svg(profile);
    const QByteArray p = profile_pdf(profile);
    if (s.isEmpty() || p.isEmpty()) {
        why = "図の出力が空です";
        return false;
    }
    svg.assign(s.constData(), static_cast<size_t>(s.size()));
    pdf.assign(p.constData(), static_cast<size_t>(p.size()));
    return true;
}

}  // namespace zef
