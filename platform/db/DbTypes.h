#pragma once

// Enumerations shared by the data components; names follow the platform they stand in for.
namespace db {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a data set announces to its data links.
enum TDataEvent {
    deFieldChange,    // one field of the current entry got a new value
    deRecordChange,   // editing of the current entry started
    deDataSetChange,  // the view or the current entry changed: show everything afresh
    deDataSetScroll,  // the cursor moved by some entries
    deUpdateState,    // the data set opened, closed, or started/ended editing
};

enum TFieldType {
    ftUnknown,
    ftBoolean,
    ftWord,      // Byte
    ftSmallint,  // Integer
    ftInteger,   // Long
    ftAutoInc,   // Long AutoNumber
    ftCurrency,
    ftFloat,
    ftDateTime,
    ftVarBytes,
    ftWideString,
    ftBlob,
    ftWideMemo,
    ftGuid,
    ftFMTBcd,
};

enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TCursorLocation { clUseServer, clUseClient };
enum TLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TConnectMode {
    cmUnknown,
    cmRead,
    cmWrite,
    cmReadWrite,
    cmShareDenyRead,
    cmShareDenyWrite,
    cmShareExclusive,
    cmShareDenyNone,
};
enum TConnectOption { coConnectUnspecified, coAsyncConnect };

}  // namespace db
