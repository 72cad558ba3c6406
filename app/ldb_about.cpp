// Help > About.
#include "app/aboutp.h"
#include "app/ldb.h"

void Tmainform::About1Click(TObject) {
    // A new box each time: it deletes itself once it has closed (its
    // FormClose requests the deferred release), and its result means nothing here.
    Aboutfrm = new TAboutfrm;
    Aboutfrm->ShowModal();
}
