/*
 * Looks up the class named in the scroll view's properties in a name-to-factory table, builds that
 * view at the described frame, names it and installs it as the document view.
 */
#include "app/document_view_binder.h"

#include <QRectF>
#include <QString>
#include <QVariant>

#include "platform/scroll_view.h"
#include "view/log_timeline_view.h"

namespace app {
namespace {

using Factory = platform::View* (*)(platform::Rect frame);

struct DocumentViewClass {
    const char* name;
    Factory make;
};

constexpr DocumentViewClass kClasses[] = {
    {"view::LogTimelineView",
     [](platform::Rect frame) -> platform::View* { return new view::LogTimelineView(frame); }},
};

}  // namespace

platform::View* make_document_view(platform::ScrollView& scroll) {
    const QString wanted = scroll.property("documentViewClass").toString();
    for (const DocumentViewClass& c : kClasses) {
        // The comparison is exact and case-sensitive; an empty or unknown name matches no row and
        // yields null.
        if (wanted != QLatin1String(c.name)) continue;
        const QRectF f = scroll.property("documentViewFrame").toRectF();
        // A missing frame property reads as a null QRectF, so the view starts at the zero frame.
        platform::View* v = c.make({f.x(), f.y(), f.width(), f.height()});
        v->setObjectName(scroll.property("documentViewName").toString());
        scroll.setDocumentView(v);
        return v;
    }
    return nullptr;
}

}  // namespace app
