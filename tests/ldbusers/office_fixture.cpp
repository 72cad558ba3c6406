/*
 * Builds the shared office: a scratch folder holding a Jet3 database whose header page marks slots
 * 2 and 3 and gives slots 1 and 4 used counters, and a lock file whose five records line up with
 * those slots in order.
 */
#include "tests/ldbusers/office_fixture.h"

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace quillmor::ldbusers_test {

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

Office make_office(const std::string& name) {
    Office o;
    o.folder = lt::scratch_folder(name);
    lt::write_file(lt::in_folder(o.folder, o.database),
                   lf::make_header_page(lf::DatabaseFormat::Jet3,
                                        {{1, lf::used_counter(1)},
                                         {2, lf::kCorruptedPageEntry},
                                         {3, lf::kCommitInProgressEntry},
                                         {4, lf::used_counter(4)}}));
    using P = lf::Padding;
    // Record order sets the slot numbers: the fourth repeats the first, and the fifth, with
    // default padding, carries a comma and quotes.
    lt::write_file(lt::in_folder(o.folder, o.lock_file),
                   lf::make_lock_file({{"ACCOUNTS-PC", "Admin", P::Blanks, P::Zeros},
                                       {"FRONTDESK", "Admin", P::ZeroThenBlanks, P::Zeros},
                                       {"WAREHOUSE-2", "admin", P::Blanks, P::Zeros},
                                       {"ACCOUNTS-PC", "Admin", P::Blanks, P::Zeros},
                                       {"LAPTOP-7", "Smith, \"J\""}}));
    return o;
}

} // namespace quillmor::ldbusers_test
