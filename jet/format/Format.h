#pragma once

// The Jet 4.0 file format (Access 2000/2002/2003), one header per record in jet/format/.
#include "jet/format/CatalogFormat.h"
#include "jet/format/DataPageFormat.h"
#include "jet/format/HeaderPageFormat.h"
#include "jet/format/IndexPageFormat.h"
#include "jet/format/LongValueFormat.h"
#include "jet/format/PageFormat.h"
#include "jet/format/PropertyBlobFormat.h"
#include "jet/format/RowFormat.h"
#include "jet/format/TableDefinitionFormat.h"
#include "jet/format/TextKeyFormat.h"
#include "jet/format/UsageMapFormat.h"
#include "jet/format/ValueFormat.h"
