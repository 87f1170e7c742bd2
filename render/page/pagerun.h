#pragma once
// Pages of a job drawn on several threads, handed back in page order.
//
// Each worker draws with a drawing context of its own (drawcontext.h), made
// from the caller's context, and a measuring canvas of its own; the job and
// its pages are only read meanwhile. The text state one page leaves to the
// next (masked and inverse text, the saved font height) is worked out in
// page order: a page whose texts cannot change it starts the next page off
// at once; after a page that can, the next page waits until it is drawn. So
// every page starts with the state it would have when the pages were drawn
// one after another, and the results are the same.
//
// At most `ahead` pages are drawn or waiting beyond the page handed back
// last (memory stays bounded); the caller's thread hands them back.
//
//   DrawPagesInOrder(job, 0, job.Count() - 1, {},
//       [&](TPage& page, int index) { TPageOutput o; o.image = ...; return o; },
//       [&](int index, TPageOutput& o) { write o ... });
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

namespace kesp {

class TDrawCookie;
class TDruckJob;
class TPage;

struct TPageOutput {
  QImage image;
  QSize size;                         // the image's size (also once it is dropped)
  QByteArray bytes;                   // e.g. the image encoded on the worker
  std::vector<std::string> warnings;  // limits reached, errors drawing went on after
};

struct TPageRunOptions {
  int threads = 0;  // 0: one per core; 1: on the caller's thread
  int ahead = 0;    // 0: four per thread
};

// Draws pages first..last (0-based, inclusive): make runs on a worker with
// the page's context current (call DrawPage or RenderPageImage in it); done
// runs on the caller's thread in page order. The job's carried state (its
// fSensible and drawn page, the fonts named, the process's text state) ends
// as after drawing the pages one after another. The first error of make or
// done stops the run and is thrown again after the pages before it were
// handed back. cookie (optional): its stop flag ends the run (TDrawCancelled)
// and it counts pages done.
void DrawPagesInOrder(TDruckJob& job, int first, int last, const TPageRunOptions& options,
                      const std::function<TPageOutput(TPage& page, int index)>& make,
                      const std::function<void(int index, TPageOutput& output)>& done,
                      TDrawCookie* cookie = nullptr);

// The same for a list of pages (job indices, in the order they are handed
// back; a page may come more than once, e.g. as a further copy): the carried
// state goes from each entry to the next as when they are drawn in that
// order. make and done get the position in the list. Raises
// std::out_of_range for an index outside the job.
void DrawPagesInOrder(TDruckJob& job, const std::vector<int>& pages, const TPageRunOptions& options,
                      const std::function<TPageOutput(TPage& page, int position)>& make,
                      const std::function<void(int position, TPageOutput& output)>& done,
                      TDrawCookie* cookie = nullptr);

// Whether drawing the page (its forms and layers, its document's repeatable
// components, its own texts) may change the text state carried to the next
// page. Conservative: false only when it surely cannot.
bool PageMayChangeCarriedState(TPage& page);

// Threads used for threads = 0.
int DefaultDrawThreads();

}  // namespace kesp
