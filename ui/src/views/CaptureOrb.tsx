export type OrbLook = 'default' | 'starting' | 'transcribing';

/** The decorative orb of the indicator windows. */
export function CaptureOrb({ look }: { look: OrbLook }) {
  const modifier = look === 'default' ? '' : ` vn-capture-orb--${look}`;
  return (
    <div class="vn-capture-page">
      <div class={`vn-capture-orb${modifier}`} aria-hidden="true">
        <div class="vn-capture-orb__halo" />
        <div class="vn-capture-orb__sheen" />
        <div class="vn-capture-orb__core">
          <div class="vn-capture-orb__spinner" aria-hidden="true" />
        </div>
      </div>
    </div>
  );
}
