#pragma once

namespace velbrook {

class AppModel;

// What the sign-in and unlock sheets do to the model as they come and go; the code sheet
// does neither.

// A fresh sheet shows no old error, and tells the root view that a code asked for now is
// entered here.
void authenticationSheetDidAppear(AppModel &model);

// Whatever closed the sheet: nothing it started may outlive it. A code left unanswered is
// dropped, and a browser sign-in still open is ended, since the browser never reports that
// the user gave up.
void authenticationSheetDidDisappear(AppModel &model);

} // namespace velbrook
