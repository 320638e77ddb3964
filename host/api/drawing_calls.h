// The host functions on drawing lists (DLScan, DLApnd, DLErase, DLGetIBAdr and the rest), and
// what the other host functions on entities share with them.
#pragma once

#include "host/drawings/drawing_store.h"

namespace standin {

class Host;
class Session;

// The record at an address the XP names, when it is one the host handed out and has not erased;
// otherwise a violation of `function` is reported and the result is null.
Record* LiveRecord(Host& host, const char* function, void* entity);

// A `guard-pages` event when some records are packed for want of room, after a drawing came in
// (after the start, OPEN and DLLoad).
void ReportGuardPages(Session& session);

}  // namespace standin
