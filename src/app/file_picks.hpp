#pragma once
// Starting an import or export from a menu: the file picker asks for the path, and the job
// reports its own outcome in the status.

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"
#include "src/interchange/export_files.hpp"

namespace plenko::app {

void begin_import_pick(PlenkoApp &app, interchange::InterchangeFormat format);
void begin_export_pick(PlenkoApp &app, crdt::Document &doc, interchange::InterchangeFormat format);

} // namespace plenko::app
