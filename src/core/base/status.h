// How a core routine ended. Entry points continue a parked R interrupt only
// on stopped; refused means the parameter block breaks the routine's rules,
// which the entry points check (and report) before calling the core.
#ifndef VARNOKEL_CORE_BASE_STATUS_H
#define VARNOKEL_CORE_BASE_STATUS_H

namespace varnokel {

enum class Status {
    done,     // all the work was done
    refused,  // the parameter block breaks the rules; nothing was written or drawn
    stopped,  // the source's keep_going() returned false; the output is partly written
};

}  // namespace varnokel

#endif
