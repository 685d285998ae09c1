#pragma once
// The rule that keeps the start, stop, centre and span of one sweep range
// describing the same range while the operator edits one of them, inside the
// range's limits, and the single-point state the number of points puts a
// range in. Without widgets: the main window and the list segment dialog
// read their editors, call these, and write back what they give.
#include <span>

namespace KestList {

enum class ESweepEdited { Start = 0, Stop = 1, Centre = 2, Span = 3 };

// Start, stop, centre and span of one sweep range.
struct SSweepRange {
    double Start = 0, Stop = 0, Centre = 0, Span = 0;
};

// What the four editors are to show after the edited one changed.
//  shown:      what they show, the edited one with its new value;
//  remembered: the last stored start, stop, centre and span; an edited start
//              or stop is stored into it, a centre or span after the limits
//              have shaped it;
//  min, max:   the range's limits (both NaN: none);
//  onePoint:   the range is one point (the segment dialog's single point):
//              an edited start or stop is the centre alone with span 0, an
//              edited centre is taken as it is, and the span is 0;
//  savedStop:  receives the stop to bring back when a single-point state ends.
// An edited centre keeps the remembered span unless a limit is closer than
// half of it; an edited span keeps the remembered centre unless the range
// would cross a limit. A downward range (remembered start above its stop)
// stays downward.
SSweepRange CoupleSweep(ESweepEdited edited, const SSweepRange& shown, std::span<double, 4> remembered,
                        double min, double max, bool onePoint, double& savedStop);

enum class ESinglePointStep {
    None,     // nothing changes
    Collapse, // stop and centre take the start, span 0 (on the first, save the stop first)
    Restore,  // the saved stop comes back, and the range is derived from it
};

// The number of points changed to points (its fraction cut off): one point
// collapses the range (each time it is reported, counted in count), any other
// number after that ends the single-point state.
ESinglePointStep StepSinglePoint(double points, bool& singlePoint, int& count);

} // namespace KestList
