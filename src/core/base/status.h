// How a core routine ended. Entry points continue a parked R interrupt only
// on stopped; refused means the input breaks what the routine accepts
// (core/base/param_rules.h for parameter blocks, core/count/label_read.h for
// labels), which the R functions check (and report) before calling the core.
#ifndef VARNOKEL_CORE_BASE_STATUS_H
#define VARNOKEL_CORE_BASE_STATUS_H

namespace varnokel {

enum class Status {
    done,     // all the work was done
    refused,  // the input is not accepted; nothing was drawn
    stopped,  // the source's keep_going() returned false; the output is partly written
};

}  // namespace varnokel

#endif
