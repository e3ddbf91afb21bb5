// The statistics tests' scratch folder is the shared one.
#pragma once

#include "temp_folder/temp_folder.h"

namespace velutrin::statistics::testing {

using TempFolder = test_support::TempFolder;

}  // namespace velutrin::statistics::testing
