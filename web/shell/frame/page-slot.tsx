import * as React from "react";

// Keeps a page mounted whether shown or not. Hidden, its state survives and its
// effects are torn down until it shows again (React's Activity does both).
export function PageSlot({ visible, name, children }: { visible: boolean; name: string; children?: React.ReactNode }) {
  return (
    <React.Activity mode={visible ? "visible" : "hidden"} name={name}>
      <div data-page={name} className="h-full">
        {children}
      </div>
    </React.Activity>
  );
}
