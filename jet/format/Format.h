#pragma once

// The Jet 4.0 file format (Access 2000/2002/2003), one header per record in jet/format/.
#include "jet/format/Catalog.h"
#include "jet/format/DataPage.h"
#include "jet/format/HeaderPage.h"
#include "jet/format/IndexPage.h"
#include "jet/format/LongValue.h"
#include "jet/format/Page.h"
#include "jet/format/PropertyBlob.h"
#include "jet/format/Row.h"
#include "jet/format/TableDefinition.h"
#include "jet/format/TextKey.h"
#include "jet/format/UsageMap.h"
#include "jet/format/Value.h"
