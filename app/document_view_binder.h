#pragma once
// The document view of a scroll view in the interface description. A
// document view is not a widget, so uic cannot make it; the scroll view
// carries its description in dynamic properties instead:
//   documentViewClass  the class to make (only "view::LogTimelineView")
//   documentViewName   its object name, which outlets are bound by
//   documentViewFrame  its initial frame in document units (a rect)

namespace platform {
class ScrollView;
class View;
}  // namespace platform

namespace app {

// Makes the described view through its frame constructor and sets it as the
// scroll view's document view. Returns null (and makes nothing) when the
// scroll view names no class or one this binder does not know.
platform::View* make_document_view(platform::ScrollView& scroll);

}  // namespace app
