#pragma once
// What a job tells the viewer attached to it: its page list box, document
// list box and page view. All calls are optional; errors they raise are
// ignored by the job.
namespace kesp {

class TPage;

class TDruckJobView {
 public:
  virtual ~TDruckJobView() = default;

  // Which parts are attached.
  virtual bool HasPageList() const { return true; }  // page and document list boxes
  virtual bool HasPageView() const { return true; }

  // Suspend / resume updates of the list boxes and the page view.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  // A page entry was appended (entry text "Q" for landscape, empty for portrait).
  virtual void PageAdded(TPage& /*page*/, bool /*landscape*/) {}
  // The orientation of the page at index changed.
  virtual void PageOrientationChanged(int /*index*/, bool /*landscape*/) {}
  // The page list box holds fewer than 3 entries: re-arrange its panel.
  virtual void RearrangePanel() {}
  // A document entry was appended (its first page).
  virtual void DocumentAdded(TPage& /*firstPage*/) {}
  // Empty the page list box and the document list box.
  virtual void ClearLists() {}
  // Empty the page view (no notifications).
  virtual void ClearPageView() {}
  // Select entries (0-based page index, 0-based document index).
  virtual void SelectPage(int /*index*/) {}
  virtual void SelectDocument(int /*index*/) {}
  // The page view reloads its document.
  virtual void ReloadDocument() {}
  virtual void Invalidate() {}
  virtual void Update() {}
  virtual void Repaint() {}
  // Let pending window messages through.
  virtual void ProcessMessages() {}
  // A page is being released: drop whatever is kept for it.
  virtual void PageReleased(TPage& /*page*/) {}
  // The rectangle (in the page area's pixels) of the panel that shows page
  // (its MovePanel); false when no panel shows it.
  virtual bool PagePanelRect(const TPage& /*page*/, int& /*left*/, int& /*top*/, int& /*width*/,
                             int& /*height*/) const {
    return false;
  }
};

}  // namespace kesp
