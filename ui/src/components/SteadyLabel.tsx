/**
 * A button label that changes while the button stays the same size: the
 * label not shown holds its room unseen, so the box around the button does
 * not reflow when a label turns into the other (a sign-in into its wait).
 */
export function SteadyLabel({ shown, other }: { shown: string; other: string }) {
  return (
    <span class="vn-steady-label">
      <span>{shown}</span>
      <span class="vn-steady-label__room" aria-hidden="true">
        {other}
      </span>
    </span>
  );
}
