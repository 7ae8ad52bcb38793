import { describe, expect, it } from "vitest";
import * as React from "react";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { SearchInput } from "./search-input";

function Harness({ label, initial = "" }: { label: string; initial?: string }) {
  const [value, setValue] = React.useState(initial);
  return <SearchInput label={label} value={value} onValueChange={setValue} placeholder="Ara..." />;
}

describe("SearchInput", () => {
  it.each(["Brifing ara", "Makale ara"])("names its field with the caller's label (%s)", async (label) => {
    render(<Harness label={label} />);
    const field = screen.getByRole("textbox", { name: label });
    expect(field).toHaveAttribute("placeholder", "Ara...");
    // No clear button while the field is empty.
    expect(screen.queryByRole("button", { name: "Aramayı temizle" })).not.toBeInTheDocument();
    await userEvent.type(field, "haftalık");
    expect(field).toHaveValue("haftalık");
  });

  it("clears the text with its button and gives the focus back to the field", async () => {
    render(<Harness label="Brifing ara" initial="finans" />);
    const field = screen.getByRole("textbox", { name: "Brifing ara" });
    await userEvent.click(screen.getByRole("button", { name: "Aramayı temizle" }));
    expect(field).toHaveValue("");
    expect(field).toHaveFocus();
    expect(screen.queryByRole("button", { name: "Aramayı temizle" })).not.toBeInTheDocument();
  });
});
